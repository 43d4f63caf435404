#!/usr/bin/python3
"""A real FTP server on loopback for the tests: one account, one folder, and a log of
every command it receives, in order, one line each, with PASS's argument masked.

Once it listens it prints "listening ADDRESS PORT" on standard output. When it cannot
bind, it prints "bind-failed ERRNO-NAME" and exits with status 3. It stops when its
standard input closes, so it never outlives the test that started it.
"""

import argparse
import errno
import logging
import os
import socket
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

PASSWORD_MASK = "***"


def command_log_line(line):
    verb = line.split(" ", 1)[0]
    if verb.upper() == "PASS":
        return verb + " " + PASSWORD_MASK
    return line


def make_handler(command_log):
    class RecordingHandler(FTPHandler):
        # Every line, known to the server or not, before the server acts on it.
        def pre_process_command(self, line, cmd, arg):
            command_log.write(command_log_line(line) + "\n")
            command_log.flush()
            return super().pre_process_command(line, cmd, arg)

    return RecordingHandler


def listening_socket(address, port):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind((address, port))
        sock.listen(16)
    except OSError as error:
        sock.close()
        name = errno.errorcode.get(error.errno, str(error.errno))
        print("bind-failed " + name, flush=True)
        sys.exit(3)
    return sock


def stop_when_stdin_closes():
    def watch():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--directory", required=True)
    parser.add_argument("--command-log", required=True)
    args = parser.parse_args()

    config_logging(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.directory, perm="elradfmwMT")
    command_log = open(args.command_log, "a", encoding="utf-8", errors="surrogateescape")
    handler = make_handler(command_log)
    handler.authorizer = authorizer
    handler.banner = "Quillora test FTP server ready."
    # A real server delays a refused log-in against password guessing; tests that try a
    # wrong password need not wait it out.
    handler.auth_failed_timeout = 0

    sock = listening_socket(args.address, args.port)
    server = FTPServer(sock, handler)
    stop_when_stdin_closes()
    host, port = sock.getsockname()[:2]
    print("listening %s %d" % (host, port), flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
