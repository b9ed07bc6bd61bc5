#pragma once

#include <QtGlobal>

/// Set by a test plugin's static initialiser, which runs as soon as the library is loaded:
/// the tests read it to learn whether any code of the plugin ran.
inline constexpr char kForeignCodeMarker[] = "VARNATEL_TEST_PLUGIN_CODE_RAN";

/// Declares a static object whose construction sets kForeignCodeMarker to name.
#define VARNATEL_MARK_LOADED(name)                                                                 \
    namespace {                                                                                    \
    [[maybe_unused]] const bool markedLoaded = qputenv(kForeignCodeMarker, name);                  \
    }
