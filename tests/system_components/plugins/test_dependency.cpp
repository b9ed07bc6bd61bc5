#include "test_dependency.h"

const char *TestDependencyName()
{
    return "varnatel_test_dependency";
}
