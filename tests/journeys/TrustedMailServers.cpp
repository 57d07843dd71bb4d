/*
 * Pairs a Dovecot server with an SMTP server that uses the same certificates, and points this
 * process's environment at their CA file.
 */
#include "journeys/TrustedMailServers.h"

#include <cstdlib>

namespace journeys {
namespace {

testsupport::SmtpServerOptions TrustedBy(const testsupport::DovecotServer& dovecot)
{
    testsupport::SmtpServerOptions options;
    options.certificates = dovecot.Certificates();
    return options;
}

} // namespace

std::string TrustedMailServers::MissingReason()
{
    if (std::string missing = testsupport::DovecotServer::MissingReason(); !missing.empty())
        return missing;
    return testsupport::SmtpTestServer::MissingReason();
}

// Relies on dovecot being declared before smtp: members initialise in declaration order, and
// TrustedBy reads dovecot's certificates.
TrustedMailServers::TrustedMailServers(const std::string& user, const std::string& password)
    : smtp(TrustedBy(dovecot))
{
    dovecot.AddUser(user, password);
    setenv("SSL_CERT_FILE", dovecot.Certificates().caFile.c_str(), 1);
}

} // namespace journeys
