#!/usr/bin/python3
"""A real SMTP server for integration tests: aiosmtpd on a free port of 127.0.0.1.

Usage: smtp_test_server.py FOLDER

FOLDER/config.json (written by the test fixture):
  tls_cert, tls_key   certificate and key for STARTTLS (optional)
  login, password     credentials AUTH accepts (optional: no AUTH without them)
  mechanisms          AUTH mechanisms offered, from LOGIN, PLAIN, CRAM-MD5
  require_tls_for_auth  AUTH only after STARTTLS
  host, port          where to listen (default 127.0.0.1 and a free port)

What the server writes into FOLDER:
  port                the port it listens on, once it accepts connections
  commands.log        "<connection> <command> <argument>" for every command (no credentials)
  messages/N.eml      the N-th accepted message as received (dot-stuffing removed)
  messages/N.envelope "MAIL <address>", one "RCPT <address>" per recipient, "TLS yes|no",
                      "LOGIN <name>" when authenticated, "ARRIVED <seconds since 1970>" when
                      the whole message had arrived

FOLDER/faults.json, read again at every command, scripts failures: an object whose keys are
  "MAIL", "DATA" (the reply after the data), "RCPT <address>": the reply to give instead
  "DROP_IN_DATA": true - take a little of the message, then close the connection without a reply
  "DATA_DELAY": seconds - record the message, then wait this long before the reply to the data,
                as a slow server does
A reply beginning with "421" closes the connection after it is sent.
"""

import asyncio
import hmac
import itertools
import json
import os
import ssl
import sys
import time

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

MECHANISMS = ("LOGIN", "PLAIN", "CRAM-MD5")


class Recorder:
    def __init__(self, folder, config):
        self.folder = folder
        self.config = config
        self.messages = os.path.join(folder, "messages")
        os.makedirs(self.messages, exist_ok=True)
        self.counter = itertools.count(1)
        self.challenges = itertools.count(1)

    def faults(self):
        try:
            with open(os.path.join(self.folder, "faults.json"), encoding="utf-8") as source:
                return json.load(source)
        except FileNotFoundError:
            return {}

    def log(self, session, command, argument=""):
        with open(os.path.join(self.folder, "commands.log"), "a", encoding="utf-8") as log:
            log.write(f"{session.peer[1]} {command} {argument}".rstrip() + "\n")

    def fault_reply(self, server, key):
        reply = self.faults().get(key)
        if reply and reply.startswith("421"):
            # Sent first, then the connection ends, as a server shutting down does.
            asyncio.get_running_loop().call_soon(server.transport.close)
        return reply

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.log(session, "EHLO", hostname)
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        self.log(session, "HELO", hostname)
        session.host_name = hostname
        return "250 {}".format(server.hostname)

    def handle_STARTTLS(self, server, session, envelope):  # called without await
        self.log(session, "STARTTLS")
        return True

    async def handle_AUTH(self, server, session, envelope, args):
        self.log(session, "AUTH", args[0])
        return MISSING

    async def handle_RSET(self, server, session, envelope):
        self.log(session, "RSET")
        return MISSING

    async def handle_MAIL(self, server, session, envelope, address, options):
        self.log(session, "MAIL", address)
        reply = self.fault_reply(server, "MAIL")
        if reply:
            return reply
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        self.log(session, "RCPT", address)
        reply = self.fault_reply(server, "RCPT " + address)
        if reply:
            return reply
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        arrived = time.time()
        self.log(session, "DATA", str(len(envelope.original_content)))
        reply = self.fault_reply(server, "DATA")
        if reply:
            return reply
        number = next(self.counter)
        base = os.path.join(self.messages, str(number))
        with open(base + ".eml", "wb") as message:
            message.write(envelope.original_content)
        lines = ["MAIL " + envelope.mail_from]
        lines += ["RCPT " + address for address in envelope.rcpt_tos]
        lines.append("TLS " + ("yes" if session.ssl else "no"))
        if session.authenticated:
            lines.append("LOGIN " + session.auth_data.login.decode("utf-8", "replace"))
        lines.append("ARRIVED {:.6f}".format(arrived))
        # The envelope file appears last: a message counts once both files are whole.
        with open(base + ".tmp", "w", encoding="utf-8") as envelope_file:
            envelope_file.write("\n".join(lines) + "\n")
        os.rename(base + ".tmp", base + ".envelope")
        await asyncio.sleep(float(self.faults().get("DATA_DELAY", 0)))
        return "250 OK queued as {}".format(number)

    async def auth_CRAM__MD5(self, server, args):
        challenge = "<{}.{}@pursuivo.test>".format(next(self.challenges), os.getpid()).encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        login, _, digest = response.partition(b" ")
        expected = hmac.new(self.config.get("password", "").encode(), challenge, "md5").hexdigest().encode()
        success = login == self.config.get("login", "").encode() and hmac.compare_digest(digest, expected)
        return AuthResult(success=success, handled=False, auth_data=LoginPassword(login, b""))


class TestSMTP(SMTP):
    # Long enough for the 4,095-byte lines a client may send, plus dot and CR LF.
    line_length_limit = 8192

    def __init__(self, recorder, **options):
        super().__init__(recorder, **options)
        self.recorder = recorder

    async def smtp_DATA(self, arg):
        if self.recorder.faults().get("DROP_IN_DATA") and self.envelope.rcpt_tos:
            self.recorder.log(self.session, "DATA", "dropped")
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.read(1024)
            self.transport.abort()
            return
        await super().smtp_DATA(arg)


def authenticator(config):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login == config.get("login", "").encode()
              and auth_data.password == config.get("password", "").encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return check


async def serve(folder):
    with open(os.path.join(folder, "config.json"), encoding="utf-8") as source:
        config = json.load(source)
    recorder = Recorder(folder, config)
    tls = None
    if config.get("tls_cert"):
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(config["tls_cert"], config["tls_key"])
    offered = config.get("mechanisms", list(MECHANISMS)) if config.get("login") else []
    options = dict(
        hostname="pursuivo.test",  # no lookup of our own name
        tls_context=tls,
        auth_require_tls=bool(config.get("require_tls_for_auth", False)),
        auth_exclude_mechanism=[m for m in MECHANISMS if m not in offered],
        authenticator=authenticator(config),
        timeout=60,
    )
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: TestSMTP(recorder, loop=loop, **options),
                                      host=config.get("host", "127.0.0.1"), port=config.get("port", 0))
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(folder, "port.tmp"), "w", encoding="utf-8") as port_file:
        port_file.write(str(port))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(serve(sys.argv[1]))
