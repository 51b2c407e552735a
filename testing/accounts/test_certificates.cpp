#include "testing/test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace tw::testing {
namespace {

void check(bool ok, const char* step) {
    if (!ok) {
        std::fprintf(stderr, "test certificates: %s failed\n", step);
        std::abort();
    }
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : cert;
    if (issuer == nullptr) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    check(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "signing");
    return cert;
}

void write_cert(const std::filesystem::path& path, X509* cert) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr && PEM_write_X509(file, cert) == 1, "writing a certificate");
    std::fclose(file);
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& folder,
                                        const std::string& name) {
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* server_key = EVP_EC_gen("P-256");
    check(ca_key != nullptr && server_key != nullptr, "key generation");
    X509* ca = make_cert(ca_key, (name + " test authority").c_str(), nullptr, ca_key, 1);
    X509* server = make_cert(server_key, "127.0.0.1", ca, ca_key, 2);

    TestCertificates files{folder / (name + "-ca.pem"), folder / (name + "-server.pem"),
                           folder / (name + "-server-key.pem")};
    write_cert(files.ca_cert, ca);
    write_cert(files.server_cert, server);
    std::FILE* key_file = std::fopen(files.server_key.c_str(), "w");
    check(key_file != nullptr && PEM_write_PrivateKey(key_file, server_key, nullptr, nullptr, 0,
                                                      nullptr, nullptr) == 1,
          "writing the key");
    std::fclose(key_file);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
    return files;
}

}  // namespace tw::testing
