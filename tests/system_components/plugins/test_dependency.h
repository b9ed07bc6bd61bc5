#pragma once

/// A function of a shared library that is not a plugin; the missing-dependency plugin links it.
const char *TestDependencyName();
