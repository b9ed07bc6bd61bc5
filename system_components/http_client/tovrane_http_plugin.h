#pragma once

#include "http_probe.h"

#include <QObject>

namespace varnatel {

/// The HTTP client of the Tovrane system components as a Qt plugin (libtovrane_http.so beside
/// the component library), on libcurl. The component library loads it when the first page
/// search starts; until then no process of the program maps libcurl or its TLS libraries.
class TovraneHttpPlugin : public QObject, public HttpProbeLibrary
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNATEL_HTTP_PROBE_IID)
    Q_INTERFACES(varnatel::HttpProbeLibrary)

public:
    TovraneHttpPlugin();

    std::unique_ptr<HttpProbe> CreateProbe(const QByteArray &product) override;

private:
    bool m_curlReady = false;
};

} // namespace varnatel
