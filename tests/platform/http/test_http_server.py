#!/usr/bin/python3
"""Test web server on 127.0.0.1 for the HTTP client and downloader tests.

Usage: test_http_server.py [--https CERT KEY]... [--log FILE] [--reply PATH FILE]...
Starts one plain HTTP listener and one HTTPS listener per --https pair, each on
a free port, prints {"http": port, "https": [ports]} as one line and serves
until killed. With --log every request is appended to FILE as one JSON line
(method, path, query, and the parts of a multipart POST); with --reply a GET
or POST of PATH answers the content of FILE as it is at that moment (status
200; a missing file gives 404).

Paths:
  /file?size=N              N bytes with Content-Length
  /chunked?size=N&piece=K   N bytes, chunked transfer encoding, pieces of K
  /nolength?size=N          N bytes, no length, connection closed at the end
  /slow?size=N&first=K&delay=S  Content-Length N, K bytes, then S seconds of silence
  /redirect?to=PATH&code=C  redirect with status C (302 by default)
  /status?code=C            the status C with a short body
  /ua                       the request's User-Agent as body
  POST /echo                the multipart form as JSON (sorted keys)
The body of N bytes is bytes(i % 251 for i in range(N)).
"""
import email.parser
import email.policy
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


LOG_FILE = None
REPLIES = {}
LOG_LOCK = threading.Lock()


def record(entry):
    if LOG_FILE:
        with LOG_LOCK, open(LOG_FILE, "a") as f:
            f.write(json.dumps(entry, sort_keys=True) + "\n")


def payload(n):
    block = bytes(range(251))
    return (block * (n // 251 + 1))[:n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def params(self):
        q = parse_qs(urlparse(self.path).query, keep_blank_values=True)
        return {k: v[0] for k, v in q.items()}

    def send_body(self, code, body, ctype="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def reply_file(self, path):
        try:
            with open(REPLIES[path], "rb") as f:
                body = f.read()
            self.send_body(200, body, "text/html; charset=utf-8")
        except FileNotFoundError:
            self.send_body(404, b"no reply", "text/plain")

    def do_GET(self):
        path = urlparse(self.path).path
        p = self.params()
        record({"method": "GET", "path": path, "query": p})
        if path in REPLIES:
            self.reply_file(path)
            return
        size = int(p.get("size", "0"))
        try:
            if path == "/file":
                self.send_body(200, payload(size))
            elif path == "/chunked":
                piece = int(p.get("piece", "1000"))
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                data = payload(size)
                for i in range(0, len(data), piece):
                    part = data[i:i + piece]
                    self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            elif path == "/nolength":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(payload(size))
                self.close_connection = True
            elif path == "/slow":
                first = int(p.get("first", "1024"))
                delay = float(p.get("delay", "30"))
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                data = payload(size)
                self.wfile.write(data[:first])
                self.wfile.flush()
                time.sleep(delay)
                self.wfile.write(data[first:])
            elif path == "/redirect":
                self.send_response(int(p.get("code", "302")))
                self.send_header("Location", p.get("to", "/file?size=10"))
                body = b"moved"
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif path == "/status":
                self.send_body(int(p.get("code", "500")), b"status body", "text/plain")
            elif path == "/ua":
                self.send_body(200, self.headers.get("User-Agent", "").encode(), "text/plain")
            else:
                self.send_body(404, b"no such path", "text/plain")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        head = "Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head.encode() + raw)
        parts = []
        for part in msg.iter_parts():
            parts.append({
                "name": part.get_param("name", header="content-disposition"),
                "filename": part.get_filename(),
                "content_type": part.get("Content-Type"),
                "transfer_encoding": part.get("Content-Transfer-Encoding"),
                "data": part.get_payload(decode=True).decode("latin-1"),
            })
        path = urlparse(self.path).path
        record({"method": "POST", "path": path, "query": self.params(), "parts": parts})
        if path in REPLIES:
            self.reply_file(path)
            return
        body = json.dumps({"parts": parts}, sort_keys=True).encode()
        self.send_body(200, body, "application/json")


def serve(server):
    server.serve_forever()


def main(argv):
    global LOG_FILE
    servers = [ThreadingHTTPServer(("127.0.0.1", 0), Handler)]
    https_ports = []
    i = 0
    while i < len(argv):
        if argv[i] == "--https":
            cert, key = argv[i + 1], argv[i + 2]
            i += 3
            srv = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cert, key)
            srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
            servers.append(srv)
            https_ports.append(srv.server_address[1])
        elif argv[i] == "--log":
            LOG_FILE = argv[i + 1]
            i += 2
        elif argv[i] == "--reply":
            REPLIES[argv[i + 1]] = argv[i + 2]
            i += 3
        else:
            raise SystemExit("unknown argument " + argv[i])
    for srv in servers:
        srv.daemon_threads = True
        threading.Thread(target=serve, args=(srv,), daemon=True).start()
    print(json.dumps({"http": servers[0].server_address[1], "https": https_ports}), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main(sys.argv[1:])
