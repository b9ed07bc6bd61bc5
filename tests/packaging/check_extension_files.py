#!/usr/bin/env python3
"""Checks the browser extension's files as the package installs them, with Python's standard
library alone, so that nothing of the packer's code or of OpenSSL takes part in the verdict:

- the CRX3 file: its header's signed crx_id is the first 16 bytes of the SHA-256 of the public
  key of one of its RSA proofs, that ID written with a-p is the fixed Chromium ID, and every
  proof's signature (RSASSA-PKCS1-v1_5 with SHA-256 over "CRX3 SignedData\\0", the signed
  header data's size, the signed header data and the archive) verifies with its key;
- the extension inside: its version, its manifest's "key" (the same public key, so that a copy
  loaded unpacked has the same ID), and every __MSG_name__ of the manifest present in each of
  its _locales, English and Japanese among them;
- the Firefox add-on: a zip with the same files, manifest.json at its root, the fixed add-on ID;
- each external-extension file: named <Chromium ID>.json, holding exactly external_crx (the
  CRX's installed path) and external_version.

    check_extension_files.py --crx FILE --crx-path /usr/share/... --external FILE...
        --xpi FILE --chromium-id ID --firefox-id ID --version 1.0.N
Prints one "ok:" line per file, or the first fault and exits 1."""

import argparse
import base64
import hashlib
import io
import json
import os
import re
import struct
import sys
import zipfile

SIGNATURE_CONTEXT = b"CRX3 SignedData\x00"
# DER DigestInfo of SHA-256 before the digest itself (RFC 8017, section 9.2).
SHA256_DIGEST_INFO = bytes.fromhex("3031300d060960864801650304020105000420")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def protobuf_fields(data):
    """The (number, value) pairs of a protocol buffer message; length-delimited values as bytes."""
    fields = []
    position = 0

    def varint():
        nonlocal position
        value, shift = 0, 0
        while True:
            if position >= len(data):
                fail("a protocol buffer ends inside a number")
            byte = data[position]
            position += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    while position < len(data):
        key = varint()
        number, wire_type = key >> 3, key & 7
        if wire_type == 0:
            fields.append((number, varint()))
        elif wire_type == 2:
            size = varint()
            if position + size > len(data):
                fail("a protocol buffer field runs past its end")
            fields.append((number, data[position:position + size]))
            position += size
        elif wire_type in (1, 5):
            size = 8 if wire_type == 1 else 4
            fields.append((number, data[position:position + size]))
            position += size
        else:
            fail("a protocol buffer field of wire type %d" % wire_type)
    return fields


def der_element(data, position):
    """The tag, content and end of the DER element starting at position."""
    tag = data[position]
    size = data[position + 1]
    position += 2
    if size & 0x80:
        count = size & 0x7F
        size = int.from_bytes(data[position:position + count], "big")
        position += count
    return tag, data[position:position + size], position + size


def rsa_public_numbers(subject_public_key_info):
    """(n, e) of a DER SubjectPublicKeyInfo holding an RSA key."""
    tag, info, _ = der_element(subject_public_key_info, 0)
    _, algorithm, after = der_element(info, 0)
    _, oid, _ = der_element(algorithm, 0)
    if tag != 0x30 or oid != bytes.fromhex("2a864886f70d010101"):
        fail("a proof's public key is not an RSA key")
    _, bit_string, _ = der_element(info, after)
    _, rsa_key, _ = der_element(bit_string[1:], 0)
    _, modulus, after = der_element(rsa_key, 0)
    _, exponent, _ = der_element(rsa_key, after)
    return int.from_bytes(modulus, "big"), int.from_bytes(exponent, "big")


def rsa_sha256_verifies(public_key, signature, message):
    modulus, exponent = rsa_public_numbers(public_key)
    size = (modulus.bit_length() + 7) // 8
    if len(signature) != size:
        return False
    encoded = pow(int.from_bytes(signature, "big"), exponent, modulus).to_bytes(size, "big")
    digest_info = SHA256_DIGEST_INFO + hashlib.sha256(message).digest()
    expected = b"\x00\x01" + b"\xff" * (size - len(digest_info) - 3) + b"\x00" + digest_info
    return encoded == expected


def extension_id(crx_id):
    return "".join(chr(ord("a") + int(digit, 16)) for digit in crx_id.hex())


def archive_files(data, what):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return {name: archive.read(name) for name in archive.namelist()
                    if not name.endswith("/")}
    except zipfile.BadZipFile as error:
        fail("%s is no zip archive: %s" % (what, error))


def manifest_of(files, what):
    if "manifest.json" not in files:
        fail("%s has no manifest.json at its root" % what)
    return json.loads(files["manifest.json"])


def check_crx(path, chromium_id, version):
    data = open(path, "rb").read()
    if len(data) < 12 or data[:4] != b"Cr24":
        fail("%s does not start with Cr24" % path)
    format_version, header_size = struct.unpack_from("<II", data, 4)
    if format_version != 3:
        fail("%s is CRX version %d, not 3" % (path, format_version))
    header = data[12:12 + header_size]
    archive = data[12 + header_size:]
    fields = protobuf_fields(header)
    signed_data = [value for number, value in fields if number == 10000]
    rsa_proofs = [dict(protobuf_fields(value)) for number, value in fields if number == 2]
    if [number for number, _ in fields if number == 3]:
        fail("%s holds ECDSA proofs, which this package never makes" % path)
    if len(signed_data) != 1 or not rsa_proofs:
        fail("%s lacks its signed header data or an RSA proof" % path)
    crx_ids = [value for number, value in protobuf_fields(signed_data[0]) if number == 1]
    if len(crx_ids) != 1 or len(crx_ids[0]) != 16:
        fail("%s has no 16-byte crx_id" % path)
    crx_id = crx_ids[0]
    if extension_id(crx_id) != chromium_id:
        fail("%s is signed for the ID %s, not %s" % (path, extension_id(crx_id), chromium_id))
    signed = (SIGNATURE_CONTEXT + struct.pack("<I", len(signed_data[0])) + signed_data[0]
              + archive)
    for proof in rsa_proofs:
        if not rsa_sha256_verifies(proof.get(1, b""), proof.get(2, b""), signed):
            fail("a signature of %s does not verify" % path)
    developer_keys = [proof[1] for proof in rsa_proofs
                      if hashlib.sha256(proof[1]).digest()[:16] == crx_id]
    if not developer_keys:
        fail("no public key of %s gives its crx_id" % path)

    files = archive_files(archive, path)
    manifest = manifest_of(files, path)
    if manifest.get("version") != version:
        fail("the extension in %s is version %s, not %s" % (path, manifest.get("version"),
                                                            version))
    if base64.b64decode(manifest.get("key", "")) != developer_keys[0]:
        fail("the manifest's key in %s is not the key the file is signed with" % path)
    check_locales(files, manifest, path)
    print("ok: %s is a CRX3 file of %s, version %s, signed with its key (%d proof(s) verified)"
          % (path, chromium_id, version, len(rsa_proofs)))
    return files


def check_locales(files, manifest, what):
    names = set(re.findall(r"__MSG_(\w+)__", json.dumps(manifest)))
    locales = sorted({name.split("/")[1] for name in files if name.startswith("_locales/")})
    if manifest.get("default_locale") not in locales or not {"en", "ja"} <= set(locales):
        fail("%s has the locales %s with default %s; English and Japanese are needed"
             % (what, locales, manifest.get("default_locale")))
    for locale in locales:
        messages = json.loads(files["_locales/%s/messages.json" % locale])
        missing = sorted(name for name in names if not messages.get(name, {}).get("message"))
        if missing:
            fail("%s lacks %s in its %s messages" % (what, ", ".join(missing), locale))


def check_xpi(path, firefox_id, version, crx_files):
    files = archive_files(open(path, "rb").read(), path)
    manifest = manifest_of(files, path)
    gecko_id = manifest.get("browser_specific_settings", {}).get("gecko", {}).get("id")
    if gecko_id != firefox_id:
        fail("the add-on %s has the ID %s, not %s" % (path, gecko_id, firefox_id))
    if manifest.get("version") != version:
        fail("the add-on %s is version %s, not %s" % (path, manifest.get("version"), version))
    if files != crx_files:
        fail("the add-on %s and the CRX file hold different extensions" % path)
    print("ok: %s is the add-on %s, version %s, with the CRX file's %d files"
          % (path, firefox_id, version, len(files)))


def check_external(path, chromium_id, crx_path, version):
    if os.path.basename(path) != chromium_id + ".json":
        fail("%s is not named after the ID %s" % (path, chromium_id))
    content = json.load(open(path))
    expected = {"external_crx": crx_path, "external_version": version}
    if content != expected:
        fail("%s holds %s, not %s" % (path, content, expected))
    print("ok: %s names %s, version %s" % (path, crx_path, version))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--crx", required=True)
    parser.add_argument("--crx-path", required=True, help="where the CRX file is installed")
    parser.add_argument("--external", nargs="+", required=True)
    parser.add_argument("--xpi", required=True)
    parser.add_argument("--chromium-id", required=True)
    parser.add_argument("--firefox-id", required=True)
    parser.add_argument("--version", required=True)
    arguments = parser.parse_args()
    crx_files = check_crx(arguments.crx, arguments.chromium_id, arguments.version)
    check_xpi(arguments.xpi, arguments.firefox_id, arguments.version, crx_files)
    for external in arguments.external:
        check_external(external, arguments.chromium_id, arguments.crx_path, arguments.version)


main()
