// A throw-away certificate authority and a server certificate it signed, made with the openssl
// command for tests of TLS clients and servers. A test trusts the CA by pointing SSL_CERT_FILE
// at its certificate; a second call in another folder gives a CA nobody trusts.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

struct TestCertificates {
    std::filesystem::path caFile;          // the CA's certificate (PEM)
    std::filesystem::path certificateFile; // the server's certificate (PEM)
    std::filesystem::path keyFile;         // the server's private key (PEM, unencrypted)
};

// Writes the CA and the server certificate into `folder` (created when missing). The server
// certificate names `subjectAltNames` in openssl's form ("DNS:localhost,IP:127.0.0.1").
// Throws std::runtime_error when openssl fails; its output is then in folder/openssl.log.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder,
                                      const std::string& subjectAltNames = "DNS:localhost,IP:127.0.0.1");

} // namespace testsupport
