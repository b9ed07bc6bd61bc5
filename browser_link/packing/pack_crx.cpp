// pack_crx: packs the browser extension's zip archive as a CRX3 file signed with the
// extension's key, as Chromium and Google Chrome read it from an external-extension file.
//
//     pack_crx KEY.pem ARCHIVE.zip OUTPUT.crx EXPECTED_ID
//
// A CRX3 file is "Cr24", the format version 3 and the header's size (both 32-bit little
// endian), the header (a CrxFileHeader protocol buffer) and then the zip archive unchanged. The
// header holds one sha256_with_rsa proof (the DER public key and its signature) and the signed
// header data, a SignedData message whose crx_id is the first 16 bytes of the public key's
// SHA-256. The signature covers "CRX3 SignedData\0", the signed header data's size (32-bit
// little endian), the signed header data and the archive. The extension's ID is crx_id in hex
// written with the letters a-p; the tool refuses a key whose ID is not EXPECTED_ID, so the key
// and the ID the build names cannot drift apart.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Bytes = std::string;

struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

constexpr std::string_view kSignatureContext{"CRX3 SignedData\0", 16};
constexpr unsigned kCrxIdSize = 16;
// Field numbers of CrxFileHeader, AsymmetricKeyProof and SignedData.
constexpr unsigned kHeaderRsaProof = 2;
constexpr unsigned kHeaderSignedData = 10000;
constexpr unsigned kProofPublicKey = 1;
constexpr unsigned kProofSignature = 2;
constexpr unsigned kSignedDataCrxId = 1;

int Fail(const std::string &message)
{
    std::fprintf(stderr, "pack_crx: %s\n", message.c_str());
    return 1;
}

std::optional<Bytes> ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes LittleEndian32(std::uint32_t value)
{
    Bytes bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += char((value >> shift) & 0xff);
    }
    return bytes;
}

Bytes Varint(std::uint64_t value)
{
    Bytes bytes;
    while (value >= 0x80) {
        bytes += char((value & 0x7f) | 0x80);
        value >>= 7;
    }
    bytes += char(value);
    return bytes;
}

/// One length-delimited field (wire type 2) of a protocol buffer.
Bytes Field(unsigned number, const Bytes &content)
{
    return Varint(std::uint64_t(number) << 3 | 2) + Varint(content.size()) + content;
}

std::optional<Key> ReadKey(const std::filesystem::path &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        return std::nullopt;
    }
    return key;
}

/// The key's public half as DER SubjectPublicKeyInfo, the form CRX headers and the manifest's
/// "key" carry.
Bytes PublicKeyDer(EVP_PKEY *key)
{
    unsigned char *der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0) {
        return {};
    }
    Bytes bytes(reinterpret_cast<const char *>(der), std::size_t(size));
    OPENSSL_free(der);
    return bytes;
}

Bytes Sha256(const Bytes &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    return Bytes(reinterpret_cast<const char *>(digest), size);
}

/// The extension ID of a CRX ID: its hex digits written with a-p.
std::string ExtensionId(const Bytes &crxId)
{
    std::string id;
    for (const char byte : crxId) {
        id += char('a' + ((static_cast<unsigned char>(byte) >> 4) & 0x0f));
        id += char('a' + (static_cast<unsigned char>(byte) & 0x0f));
    }
    return id;
}

/// RSASSA-PKCS1-v1_5 with SHA-256 over the parts, in order.
std::optional<Bytes> Sign(EVP_PKEY *key, std::initializer_list<std::string_view> parts)
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
        return std::nullopt;
    }
    for (const std::string_view part : parts) {
        if (EVP_DigestSignUpdate(context.get(), part.data(), part.size()) != 1) {
            return std::nullopt;
        }
    }
    std::size_t size = 0;
    if (EVP_DigestSignFinal(context.get(), nullptr, &size) != 1) {
        return std::nullopt;
    }
    Bytes signature(size, '\0');
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char *>(signature.data()),
                            &size) != 1) {
        return std::nullopt;
    }
    signature.resize(size);
    return signature;
}

bool WriteFile(const std::filesystem::path &path, const Bytes &content)
{
    const std::filesystem::path partial = path.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file.write(content.data(), std::streamsize(content.size())) || !file.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        return Fail("usage: pack_crx KEY.pem ARCHIVE.zip OUTPUT.crx EXPECTED_ID");
    }
    const std::optional<Key> key = ReadKey(argv[1]);
    if (!key) {
        return Fail(std::string("no RSA private key could be read from ") + argv[1]);
    }
    const std::optional<Bytes> archive = ReadFile(argv[2]);
    if (!archive) {
        return Fail(std::string("the archive could not be read: ") + argv[2]);
    }

    const Bytes publicKey = PublicKeyDer(key->get());
    const Bytes crxId = Sha256(publicKey).substr(0, kCrxIdSize);
    if (publicKey.empty() || crxId.size() != kCrxIdSize) {
        return Fail("the key's public half could not be encoded");
    }
    if (const std::string id = ExtensionId(crxId); id != argv[4]) {
        return Fail("the key gives the extension ID " + id + ", not " + argv[4]);
    }

    const Bytes signedData = Field(kSignedDataCrxId, crxId);
    const std::optional<Bytes> signature =
        Sign(key->get(), {kSignatureContext, LittleEndian32(std::uint32_t(signedData.size())),
                          signedData, *archive});
    if (!signature) {
        return Fail("the archive could not be signed");
    }
    const Bytes header = Field(kHeaderRsaProof, Field(kProofPublicKey, publicKey) +
                                                    Field(kProofSignature, *signature)) +
                         Field(kHeaderSignedData, signedData);
    const Bytes crx = "Cr24" + LittleEndian32(3) + LittleEndian32(std::uint32_t(header.size())) +
                      header + *archive;
    if (!WriteFile(argv[3], crx)) {
        return Fail(std::string("the packed extension could not be written: ") + argv[3]);
    }
    return 0;
}
