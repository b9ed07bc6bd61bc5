#include "tovrane_http_plugin.h"

#include "curl_http_probe.h"

namespace varnatel {

// curl's global state is made once, with the plugin, and kept: the plugin is never unloaded.
TovraneHttpPlugin::TovraneHttpPlugin()
    : m_curlReady(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
{
}

std::unique_ptr<HttpProbe> TovraneHttpPlugin::CreateProbe(const QByteArray &product)
{
    if (!m_curlReady) {
        return nullptr;
    }
    return CurlHttpProbe::Create(product);
}

} // namespace varnatel
