// A certificate authority made at test time, and server certificates it signs. The authority's
// certificate is written to a PEM file that service::Config::caFile can name.
#pragma once

#include <string>
#include <vector>

namespace waygate::fakes {

class TestCertificates {
 public:
  struct Leaf {
    std::string certificatePem;
    std::string keyPem;
  };

  // The process's authority, created on first use.
  static const TestCertificates& authority();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // Path of the authority's certificate (PEM).
  const std::string& caFile() const { return caFile_; }
  // A server certificate for these names: IP addresses become IP entries, others DNS entries.
  Leaf issue(const std::vector<std::string>& names) const;

 private:
  TestCertificates();

  std::string caCertificatePem_;
  std::string caKeyPem_;
  std::string caFile_;
};

}  // namespace waygate::fakes
