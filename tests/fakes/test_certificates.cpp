/*
 * Builds a self-signed authority once per process and signs server certificates with it on
 * request, using OpenSSL. The authority is kept as PEM text, which each call to issue() parses
 * back into OpenSSL objects. Both kinds of certificate are made in the same order: common fields,
 * issuer name, extensions, then the signature, which comes last because it covers all the rest.
 * The authority's file lasts as long as the single instance.
 */
#include "fakes/test_certificates.hpp"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

namespace waygate::fakes {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

Key newKey() {
  return Key(EVP_EC_gen("P-256"));
}

std::string toPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied into the string before
  // `bio` frees it.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string toPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

Cert certFromPem(const std::string& pem) {
  // The BIO reads straight from `pem` without copying it, so `pem` must outlive the BIO.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Key keyFromPem(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Takes the value in OpenSSL's configuration syntax. The context names the certificates that a
// value such as `hash` is worked out from, so the subject's public key must be set first.
// X509_add_ext stores a copy, which is why the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert newCertificate(EVP_PKEY* key, const std::string& commonName) {
  // Shared by the authority and its leaves, so certificates made in one process do not repeat a
  // serial under the same issuer.
  static std::atomic<long> serial{1};
  Cert cert(X509_new());
  // Versions are stored counting from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()),  // NOLINT
                             -1, -1, 0);
  return cert;
}

std::string subjectAltNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    std::array<unsigned char, 16> address{};
    const bool ip = inet_pton(AF_INET, name.c_str(), address.data()) == 1 ||
                    inet_pton(AF_INET6, name.c_str(), address.data()) == 1;
    out += (out.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + name;
  }
  return out;
}

}  // namespace

const TestCertificates& TestCertificates::authority() {
  static const TestCertificates instance;
  return instance;
}

TestCertificates::TestCertificates() {
  Key key = newKey();
  Cert cert = newCertificate(key.get(), "Waygate Test Authority");
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  X509_sign(cert.get(), key.get(), EVP_sha256());
  caCertificatePem_ = toPem(cert.get());
  caKeyPem_ = toPem(key.get());
  caFile_ = (std::filesystem::temp_directory_path() /
             ("waygate-test-ca-" + std::to_string(getpid()) + ".pem"))
                .string();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // authority() first returns.
  std::ofstream(caFile_) << caCertificatePem_;
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  std::filesystem::remove(caFile_, ignored);
}

TestCertificates::Leaf TestCertificates::issue(const std::vector<std::string>& names) const {
  Cert ca = certFromPem(caCertificatePem_);
  Key caKey = keyFromPem(caKeyPem_);
  Key key = newKey();
  Cert cert = newCertificate(key.get(), names.empty() ? "localhost" : names.front());
  // Has to match the authority's subject exactly, or a verifier cannot link this certificate to
  // the one in caFile().
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), ca.get(), NID_subject_alt_name, subjectAltNames(names));
  X509_sign(cert.get(), caKey.get(), EVP_sha256());
  return Leaf{toPem(cert.get()), toPem(key.get())};
}

}  // namespace waygate::fakes
