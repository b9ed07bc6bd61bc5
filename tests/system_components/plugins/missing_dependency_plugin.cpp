#include "missing_dependency_plugin.h"

#include "test_dependency.h"

MissingDependencyPlugin::MissingDependencyPlugin()
{
    setObjectName(QString::fromLatin1(TestDependencyName()));
}
