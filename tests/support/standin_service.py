#!/usr/bin/python3
"""A stand-in of the Quillora fax service on loopback, for tests and demos.

One process runs two servers:

* a web server that answers every request of the service from a small
  in-memory account book, serves the order-form and payment pages over TLS on
  the same port, records every request it receives, and offers a JSON control
  interface under "/__control/" for tests;
* an FTP upload server (pyftpdlib) with one account whose home is the upload
  directory.

When both listen, one JSON line on stdout tells where they are. SIGTERM or
SIGINT stops the process cleanly.
"""

import argparse
import html
import json
import logging
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

UPLOAD_USER_NAME = "quillora-upload"
UPLOAD_PASSWORD = "upload-secret"

DEMO_LOGIN_NAME = "demo@quillora.test"
DEMO_PASSWORD = "demo-password"
DEMO_USER_ID = "100042"
DEMO_CREDITS = "25"
DEMO_FAX_LOG = [
    "item0&date=03/02/2026 10:14&fax=2125551212&status=Sent"
    "&attention=Accounts Payable&pages=2",
    "item1&date=03/05/2026 16:40&fax=4155550134&status=Busy - will retry"
    "&attention=&pages=1",
    "item2&date=03/09/2026 08:05&fax=6129555019&status=Sent"
    "&attention=Dr. Lee&pages=4",
]

SERVICE_VERSION = "1.0b"
REGISTRATION_PID = "152"
FIRST_JOB_ID = 700001

# The first byte of a TLS connection is the handshake record type.
TLS_HANDSHAKE = 0x16
# An idle connection (a browser's spare keep-alive socket, say) is dropped
# after this.
IDLE_CONNECTION_SECONDS = 60
# Exit status when an address cannot be bound, so a launcher can try another.
EXIT_ADDRESS_IN_USE = 3


class BadQuery(ValueError):
    """A query that is not percent-encoded UTF-8."""


def percent_decode_bytes(text):
    """Strict percent-decoding: "%" takes two hex digits; "+" stays a plus."""
    if not text.isascii():
        raise BadQuery("bytes outside ASCII in the query")
    raw = text.encode("ascii")
    out = bytearray()
    index = 0
    while index < len(raw):
        byte = raw[index]
        if byte == ord("%"):
            digits = raw[index + 1:index + 3]
            if len(digits) != 2 or not all(
                    chr(d) in "0123456789abcdefABCDEF" for d in digits):
                raise BadQuery("a malformed percent escape")
            out.append(int(digits, 16))
            index += 3
        else:
            out.append(byte)
            index += 1
    return bytes(out)


def percent_decode(text):
    try:
        return percent_decode_bytes(text).decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        raise BadQuery("a value that is not UTF-8") from error


def parse_query(query, decode=percent_decode):
    """The query's pairs in order; a key without "=" has an empty value."""
    if not query:
        return []
    pairs = []
    for part in query.split("&"):
        key, _, value = part.partition("=")
        pairs.append((decode(key), decode(value)))
    return pairs


def utf8_text(latin1):
    """The UTF-8 text of bytes that arrived as Latin-1 characters."""
    return latin1.encode("latin-1").decode("utf-8")


def first_values(pairs):
    """The query as a dict; should a key come twice, the first one counts."""
    values = {}
    for key, value in pairs:
        values.setdefault(key, value)
    return values


def lenient_decode(text):
    """For the record of a request whose query is malformed: never fails."""
    try:
        return percent_decode(text)
    except BadQuery:
        return text


def leading_integer(text):
    """The integer at the start of a text, as the client reads a balance.

    0 when the text does not start with one.
    """
    stripped = text.lstrip()
    end = 1 if stripped[:1] in ("+", "-") else 0
    while end < len(stripped) and stripped[end] in "0123456789":
        end += 1
    try:
        return int(stripped[:end])
    except ValueError:
        return 0


def record_value(text):
    """Values of a fax-log record cannot hold the record's separators."""
    return text.replace(",", " ").replace("&", " ")


class Account:
    def __init__(self, password, user_id, credits, fax_log=()):
        self.password = password
        self.user_id = user_id
        self.credits = credits
        self.fax_log = list(fax_log)
        self.jobs = {}  # UniqueFaxID -> job ID


class AccountBook:
    """The service's accounts and fixed replies.

    The web server's threads and the control commands share it under its lock.
    """

    def __init__(self, upload_directory):
        self.upload_directory = upload_directory
        self.lock = threading.Lock()
        self.accounts = {
            DEMO_LOGIN_NAME: Account(DEMO_PASSWORD, DEMO_USER_ID, DEMO_CREDITS,
                                     DEMO_FAX_LOG),
        }
        self.fixed_replies = {}
        self.next_job_id = FIRST_JOB_ID

    # The service's requests. Each takes the decoded query as a dict.

    def login(self, q):
        name, password = q.get("loginName", ""), q.get("loginPass", "")
        if not name or not password:
            return "OK.NoLoginPass"
        account = self.accounts.get(name)
        if account is None or account.password != password:
            return "OK.LoginFailed"
        # The client reads the user ID from the 27th character on: the code
        # is 18 characters, and these 8 fill the gap.
        return "OK.LoginSuccessful,UserID=" + account.user_id

    def versioned_account(self, q, name_key, password_key=None):
        """The account a request names, or None and the refusing reply."""
        if q.get("Ver") != SERVICE_VERSION:
            return None, "OK.WrongVersion"
        account = self.accounts.get(q.get(name_key, ""))
        if account is None or (password_key is not None
                               and account.password != q.get(password_key)):
            return None, "OK.UserIDNotFound"
        return account, None

    def credits(self, q):
        account, refusal = self.versioned_account(q, "userID", "lpass")
        if refusal:
            return refusal
        if leading_integer(account.credits) <= 0:
            return "OK.NoCreditsToFax"
        return "OK.Credits=" + account.credits

    def fax_log(self, q):
        account = self.accounts.get(q.get("UserID", ""))
        if account is None:
            return "OK.UserIDNotFound"
        if not account.fax_log:
            return "OK.FaxLog=0"
        return "OK.FaxLog," + ",".join(account.fax_log)

    def send_fax(self, q):
        account, refusal = self.versioned_account(q, "UserID")
        if refusal:
            return refusal
        unique_id = q.get("UniqueFaxID", "")
        if unique_id and unique_id in account.jobs:
            # A repeated attempt of a fax the service already has.
            return "OK.FaxInQue=%d" % account.jobs[unique_id]
        if "quill" in q and not self.uploaded(q["quill"]):
            return "ERR.FileNotFound"
        if leading_integer(account.credits) <= 0:
            return "OK.NoCreditsToFax"
        job_id = self.next_job_id
        self.next_job_id += 1
        if unique_id:
            account.jobs[unique_id] = job_id
        account.credits = str(leading_integer(account.credits) - 1)
        account.fax_log.append(
            "item%d&date=%s&fax=%s&status=Queued&attention=%s&pages=1" % (
                len(account.fax_log), time.strftime("%m/%d/%Y %H:%M"),
                record_value(q.get("faxNumber", "")),
                record_value(q.get("faxAttention", ""))))
        return "OK.FaxInQue=%d" % job_id

    def uploaded(self, remote_name):
        # The FTP client drops blanks and line breaks at the ends of the name
        # it stores, while the request carries the name whole.
        name = remote_name.strip(" \t\r\n")
        if not name or "/" in name or name in (".", ".."):
            return False
        return os.path.isfile(os.path.join(self.upload_directory, name))

    def password_reminder(self, q):
        if q.get("loginName", "") in self.accounts:
            return "OK.LoginSent"
        return "OK.EmailNotFound"

    def register(self, q):
        if q.get("pid") != REGISTRATION_PID:
            return "OK.WrongVersion"
        name, password = q.get("loginName", ""), q.get("loginPass", "")
        if not name or not password:
            return "OK.NoLoginPass"
        if name in self.accounts:
            return "OK.LoginAlreadyUsed"
        user_id = max((int(a.user_id) for a in self.accounts.values()
                       if a.user_id.isdigit()), default=0) + 1
        self.accounts[name] = Account(password, str(user_id), "0")
        return "OK.AccountCreated"

    ROUTES = {
        "/mobile/faxLogin.asp": login,
        "/mobile/getCredits.asp": credits,
        "/mobile/faxLog.asp": fax_log,
        "/mobile/sendFax.asp": send_fax,
        "/mobile/forgotPass.asp": password_reminder,
        "/mobile/faxRegister.asp": register,
    }

    def answer(self, path, pairs):
        """The reply bytes for a service request; None for unknown paths."""
        with self.lock:
            if path in self.fixed_replies:
                return self.fixed_replies[path]
            route = self.ROUTES.get(path)
            if route is None:
                return None
            return route(self, first_values(pairs)).encode("utf-8")


def order_form_page():
    packages = [("25", "9.95"), ("100", "29.95"), ("500", "99.95")]
    rows = "\n".join(
        '<li>%s faxes for $%s: '
        '<a href="/ssl/payment.asp?package=%s">buy</a></li>'
        % (count, price, count) for count, price in packages)
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            "<title>Fax packages</title></head>\n<body><h1>Fax packages</h1>\n"
            "<ul>\n%s\n</ul>\n</body></html>\n" % rows)


def payment_page(query):
    uid = query.get("uid", "")
    package = query.get("package", "")
    lines = ["<p>Payment for the account <b id=\"uid\">%s</b>.</p>"
             % html.escape(uid)]
    if package:
        lines.append("<p>Package: %s faxes.</p>" % html.escape(package))
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            "<title>Payment</title></head>\n<body><h1>Payment</h1>\n%s\n"
            "</body></html>\n" % "\n".join(lines))


PAGES = {
    "/paypal/orderform.asp": lambda query: order_form_page(),
    "/ssl/payment.asp": payment_page,
}


class RecordingReader:
    """Wraps the connection's input and keeps the bytes of the request head."""

    def __init__(self, stream):
        self.stream = stream
        self.head = bytearray()
        self.recording = True

    def readline(self, limit=-1):
        line = self.stream.readline(limit)
        if self.recording:
            self.head += line
        return line

    def read(self, size=-1):
        return self.stream.read(size)

    def __getattr__(self, name):
        return getattr(self.stream, name)


class ServiceHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuilloraStandIn/1.0"
    timeout = IDLE_CONNECTION_SECONDS

    def setup(self):
        super().setup()
        self.rfile = RecordingReader(self.rfile)

    def handle_one_request(self):
        self.rfile.head = bytearray()
        self.rfile.recording = True
        super().handle_one_request()

    def do_GET(self):
        self.rfile.recording = False
        path, _, query = self.path.partition("?")
        if path.startswith("/__control/"):
            self.control(path[len("/__control/"):], query)
            return
        try:
            pairs = parse_query(query)
            bad_query = None
        except BadQuery as error:
            pairs = parse_query(query, decode=lenient_decode)
            bad_query = error
        self.server.recorder.add(bytes(self.rfile.head), path, pairs)

        if bad_query is not None:
            self.reply(400, "ERR.BadQuery: %s" % bad_query)
            return
        page = PAGES.get(path)
        if page is not None:
            self.reply(200, page(first_values(pairs)),
                       "text/html; charset=utf-8")
            return
        answer = self.server.book.answer(path, pairs)
        if answer is None:
            self.reply(404, "ERR.NotFound")
        else:
            self.reply(200, answer)

    def control(self, command, query):
        try:
            # The fixed reply is taken as bytes, so a test can send any.
            args = parse_query(query, decode=lambda text: percent_decode_bytes(
                text).decode("latin-1"))
            status, body = self.server.controller.run(command, args)
        except BadQuery as error:
            status, body = 400, {"error": str(error)}
        self.reply(status, json.dumps(body), "application/json")

    def reply(self, status, body, content_type="text/plain; charset=utf-8"):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, format, *args):
        # Request lines carry passwords; the stand-in logs none of them.
        pass


class Recorder:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []

    def add(self, raw_head, path, pairs):
        with self.lock:
            # Latin-1 maps every byte to one character: the head survives JSON.
            self.requests.append({"rawHead": raw_head.decode("latin-1"),
                                  "path": path,
                                  "query": [list(pair) for pair in pairs]})

    def snapshot(self):
        with self.lock:
            return list(self.requests)

    def clear(self):
        with self.lock:
            self.requests.clear()


class Controller:
    """The "/__control/" commands.

    Arguments arrive as Latin-1 texts of their raw bytes.
    """

    def __init__(self, book, recorder):
        self.book = book
        self.recorder = recorder

    def run(self, command, pairs):
        handler = getattr(self, "command_" + command.replace("-", "_"), None)
        if handler is None:
            return 404, {"error": "unknown control command: " + command}
        args = {}
        for key, value in pairs:
            args.setdefault(key, []).append(value)
        try:
            return handler(args)
        except KeyError as error:
            return 400, {"error": "missing argument: %s" % error.args[0]}
        except UnicodeDecodeError:
            return 400, {"error": "an argument that is not UTF-8"}

    @staticmethod
    def text(args, key):
        return utf8_text(args[key][0])

    def change_account(self, args, change):
        with self.book.lock:
            account = self.book.accounts.get(self.text(args, "loginName"))
            if account is None:
                return 404, {"error": "no such account"}
            change(account)
        return 200, {"ok": True}

    def command_requests(self, args):
        return 200, {"requests": self.recorder.snapshot()}

    def command_clear_requests(self, args):
        self.recorder.clear()
        return 200, {"ok": True}

    def command_add_account(self, args):
        with self.book.lock:
            self.book.accounts[self.text(args, "loginName")] = Account(
                self.text(args, "password"), self.text(args, "userID"),
                self.text(args, "credits"))
        return 200, {"ok": True}

    def command_set_credits(self, args):
        credits = self.text(args, "credits")
        return self.change_account(
            args, lambda account: setattr(account, "credits", credits))

    def command_set_fax_log(self, args):
        records = [utf8_text(value) for value in args.get("record", [])]
        if "append" in args:
            # A log too long for one request comes in several.
            return self.change_account(
                args, lambda account: account.fax_log.extend(records))
        return self.change_account(
            args, lambda account: setattr(account, "fax_log", records))

    def command_set_reply(self, args):
        path = self.text(args, "path")
        reply = args["reply"][0].encode("latin-1")
        with self.book.lock:
            if reply:
                self.book.fixed_replies[path] = reply
            else:
                self.book.fixed_replies.pop(path, None)
        return 200, {"ok": True}


class ServiceServer(ThreadingHTTPServer):
    """Plain HTTP and HTTPS on one port, told apart by the first byte."""

    daemon_threads = True
    # Idle keep-alive connections must not hold up the shutdown.
    block_on_close = False

    def __init__(self, address, book, recorder, tls_context):
        super().__init__(address, ServiceHandler)
        self.book = book
        self.recorder = recorder
        self.controller = Controller(book, recorder)
        self.tls_context = tls_context

    def finish_request(self, request, client_address):
        connection = self.accept_protocol(request)
        if connection is None:
            return
        try:
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            if connection is not request:
                connection.close()

    def accept_protocol(self, request):
        request.settimeout(IDLE_CONNECTION_SECONDS)
        try:
            first = request.recv(1, socket.MSG_PEEK)
        except OSError:
            return None
        if not first:
            return None
        if first[0] != TLS_HANDSHAKE or self.tls_context is None:
            return request
        try:
            return self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return None

    def handle_error(self, request, client_address):
        # A connection that fails is no news; anything else is a bug here.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def make_tls_context(directory, address):
    """A self-signed certificate for the pages; None without openssl."""
    openssl = shutil.which("openssl")
    if openssl is None:
        return None
    key = os.path.join(directory, "key.pem")
    certificate = os.path.join(directory, "certificate.pem")
    result = subprocess.run(
        [openssl, "req", "-x509", "-newkey", "ec",
         "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", certificate, "-days", "30",
         "-subj", "/CN=Quillora stand-in",
         "-addext", "subjectAltName=IP:%s,DNS:localhost" % address],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if result.returncode != 0:
        return None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


def make_ftp_server(address, port, upload_directory):
    # Imported here so that the web server alone runs without pyftpdlib.
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer

    authorizer = DummyAuthorizer()
    # e: change directory, l: list, r: retrieve; the rest is writing.
    authorizer.add_user(UPLOAD_USER_NAME, UPLOAD_PASSWORD, upload_directory,
                        perm="elradfmw")
    handler = type("UploadHandler", (FTPHandler,), {
        "authorizer": authorizer,
        "banner": "Quillora upload stand-in ready.",
        # Ephemeral, on the address of the control connection.
        "passive_ports": None,
    })
    return ThreadedFTPServer((address, port), handler)


def serve_ftp(server, stop):
    while not stop.is_set():
        server.serve_forever(timeout=0.05, blocking=False, handle_exit=False)
    server.close_all()


def wait_for_end_of_input(stop):
    # Raw reads: a thread blocked in sys.stdin would hold its lock at exit.
    while os.read(sys.stdin.fileno(), 4096):
        pass
    stop.set()


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="A stand-in of the Quillora fax service on loopback.")
    parser.add_argument("--http-address", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, default=0,
                        help="0 picks a free port")
    parser.add_argument("--ftp-address", default="127.0.0.2",
                        help="give each stand-in that runs at once its own")
    parser.add_argument("--ftp-port", type=int, default=0,
                        help="0: 21 when running as root, else a free port")
    parser.add_argument("--no-ftp", action="store_true",
                        help="run the web server alone")
    parser.add_argument("--upload-dir",
                        help="default: a temporary directory, removed at exit")
    parser.add_argument("--ready-file",
                        help="also write the ready line into this file")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="stop when standard input closes")
    return parser.parse_args(argv)


def write_ready(line, ready_file):
    print(line, flush=True)
    if ready_file:
        # Whoever waits for the file never sees half a line.
        partial = ready_file + ".partial"
        with open(partial, "w", encoding="utf-8") as stream:
            stream.write(line + "\n")
        os.replace(partial, ready_file)


def main(argv):
    arguments = parse_arguments(argv)
    # pyftpdlib logs every session unless logging is already set up.
    logging.basicConfig(level=logging.WARNING,
                        format="standin_service: %(message)s")
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda number, frame: stop.set())
    signal.signal(signal.SIGINT, lambda number, frame: stop.set())

    scratch = tempfile.mkdtemp(prefix="quillora-standin-")
    upload_directory = arguments.upload_dir or os.path.join(scratch, "upload")
    os.makedirs(upload_directory, exist_ok=True)
    upload_directory = os.path.realpath(upload_directory)
    try:
        try:
            http_server = ServiceServer(
                (arguments.http_address, arguments.http_port),
                AccountBook(upload_directory), Recorder(),
                make_tls_context(scratch, arguments.http_address))
            ftp_server = None
            if not arguments.no_ftp:
                ftp_port = arguments.ftp_port
                if ftp_port == 0 and os.geteuid() == 0:
                    ftp_port = 21
                ftp_server = make_ftp_server(arguments.ftp_address, ftp_port,
                                             upload_directory)
        except OSError as error:
            print("standin_service: cannot listen: %s" % error,
                  file=sys.stderr)
            return EXIT_ADDRESS_IN_USE

        threading.Thread(target=http_server.serve_forever,
                         kwargs={"poll_interval": 0.05}, daemon=True).start()
        upload_host = ""
        ftp_thread = None
        if ftp_server is not None:
            ftp_thread = threading.Thread(target=serve_ftp,
                                          args=(ftp_server, stop), daemon=True)
            ftp_thread.start()
            upload_host = "%s:%d" % ftp_server.address[:2]
        if arguments.exit_with_stdin:
            threading.Thread(target=wait_for_end_of_input, args=(stop,),
                             daemon=True).start()

        write_ready(json.dumps({
            "serviceHost": "%s:%d" % http_server.server_address[:2],
            "uploadHost": upload_host,
            "uploadUserName": UPLOAD_USER_NAME,
            "uploadPassword": UPLOAD_PASSWORD,
            "uploadDirectory": upload_directory,
        }), arguments.ready_file)

        stop.wait()
        http_server.shutdown()
        http_server.server_close()
        if ftp_thread is not None:
            ftp_thread.join()
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
