// Certificates for modbus/TCP security tests, made with the openssl command in a temporary folder:
// a CA, server certificates signed by it (good, expired, for another host), one signed by a CA the
// client does not know, and a client certificate signed by the CA. Every server certificate names
// IP:127.0.0.1 and DNS:localhost unless it is the one for another host.
//
//     peers::TestPki pki;
//     pki.caFile(); pki.serverCert(TestPki::Good); pki.serverKey(); pki.clientCert(); pki.clientKey();
#pragma once

#include "peers/Subprocess.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace peers {

class TestPki
{
public:
    enum Server
    {
        Good,
        Expired,
        OtherHost,
        UnknownIssuer
    };

    TestPki()
    {
        std::ofstream(m_dir.file("local.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        std::ofstream(m_dir.file("other.ext")) << "subjectAltName=DNS:other.example\n";
        std::ofstream(m_dir.file("client.ext")) << "extendedKeyUsage=clientAuth\n";
        makeCa("ca");
        makeCa("stranger");
        makeKey("server");
        makeKey("client");
        sign("server", "ca", "local.ext", "30", "good.pem");
        sign("server", "ca", "local.ext", "-1", "expired.pem"); // ended yesterday
        sign("server", "ca", "other.ext", "30", "other.pem");
        sign("server", "stranger", "local.ext", "30", "unknown.pem");
        sign("client", "ca", "client.ext", "30", "client.pem");
    }

    std::string caFile() const { return m_dir.file("ca.pem"); }
    std::string serverKey() const { return m_dir.file("server.key"); }
    std::string serverCert(Server which) const
    {
        switch (which) {
        case Good:
            return m_dir.file("good.pem");
        case Expired:
            return m_dir.file("expired.pem");
        case OtherHost:
            return m_dir.file("other.pem");
        case UnknownIssuer:
            return m_dir.file("unknown.pem");
        }
        return {};
    }
    std::string clientCert() const { return m_dir.file("client.pem"); }
    std::string clientKey() const { return m_dir.file("client.key"); }
    std::string dir() const { return m_dir.path(); }

private:
    void run(std::vector<std::string> argv)
    {
        Subprocess p(std::move(argv), m_dir.file("openssl.log"));
        if (!waitUntil([&p] { return !p.running(); }, std::chrono::milliseconds(60000)))
            throw std::runtime_error("openssl did not finish; see " + m_dir.file("openssl.log"));
    }
    void makeCa(const std::string& name)
    {
        run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
             m_dir.file(name + ".key"), "-out", m_dir.file(name + ".pem"), "-subj", "/CN=Test " + name,
             "-days", "30"});
        check(name + ".pem");
    }
    void makeKey(const std::string& name)
    {
        run({"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", m_dir.file(name + ".key"),
             "-out", m_dir.file(name + ".csr"), "-subj", "/CN=" + name});
        check(name + ".csr");
    }
    void sign(const std::string& name, const std::string& ca, const std::string& ext, const std::string& days,
              const std::string& out)
    {
        run({"/usr/bin/openssl", "x509", "-req", "-in", m_dir.file(name + ".csr"), "-CA",
             m_dir.file(ca + ".pem"), "-CAkey", m_dir.file(ca + ".key"), "-CAcreateserial", "-out",
             m_dir.file(out), "-days", days, "-extfile", m_dir.file(ext)});
        check(out);
    }
    void check(const std::string& name) const
    {
        if (!std::ifstream(m_dir.file(name)))
            throw std::runtime_error("openssl made no " + name + "; see " + m_dir.file("openssl.log"));
    }

    TempDir m_dir;
};

} // namespace peers
