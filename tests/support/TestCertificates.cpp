/*
 * Builds a short-lived certificate authority and a server certificate with three runs of the
 * openssl command in one folder: a self-signed CA, a server key with its signing request, and the
 * CA's signature on that request. The last run reads what the first two and the extension file
 * left there, so the order is fixed. A run that fails throws and ends the sequence.
 */
#include "support/TestCertificates.h"

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* openssl = "/usr/bin/openssl";

void RunOpenssl(const std::filesystem::path& folder, std::vector<std::string> arguments)
{
    // The program goes in front, which moves the subcommand to index 1, where the error message
    // below picks it up.
    arguments.insert(arguments.begin(), openssl);
    if (RunProgram(arguments, folder / "openssl.log") != 0)
        throw std::runtime_error("openssl " + arguments[1] + " failed; see " + (folder / "openssl.log").string());
}

} // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& folder, const std::string& subjectAltNames)
{
    std::filesystem::create_directories(folder);
    TestCertificates made{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
    const auto caKey = folder / "ca.key";
    const auto request = folder / "server.csr";
    const auto extensions = folder / "server.ext";
    // Elliptic-curve keys: made in a moment, even under the sanitizers.
    RunOpenssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", caKey, "-out", made.caFile, "-days", "2", "-subj",
                        "/CN=Pursuivo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    RunOpenssl(folder, {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", made.keyFile, "-out", request, "-subj", "/CN=Pursuivo Test Server"});
    // The signing run takes the host names and the server usage from this file, so it has to be
    // written first.
    WriteFileBytes(extensions, "subjectAltName=" + subjectAltNames +
                                   "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    RunOpenssl(folder, {"x509", "-req", "-in", request, "-CA", made.caFile, "-CAkey", caKey,
                        "-set_serial", "2", "-days", "2", "-out", made.certificateFile, "-extfile", extensions});
    return made;
}

} // namespace testsupport
