#pragma once

#include <QObject>

/// A component library of an older version: a plugin whose interface id is the one before
/// com.tovrane.SystemComponents/1.6.
class OlderInterfacePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tovrane.SystemComponents/1.5")
};
