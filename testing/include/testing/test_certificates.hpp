#pragma once
// A certificate authority made at test time and a server certificate for 127.0.0.1 signed by it.
#include <filesystem>
#include <string>

namespace tw::testing {

struct TestCertificates {
    std::filesystem::path ca_cert;      // PEM, for the client's trust
    std::filesystem::path server_cert;  // PEM, for 127.0.0.1
    std::filesystem::path server_key;   // PEM
};

// Writes the three files into the folder with the given name prefix; aborts on failure.
TestCertificates make_test_certificates(const std::filesystem::path& folder,
                                        const std::string& name);

}  // namespace tw::testing
