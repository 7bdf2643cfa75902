#!/usr/bin/python3
"""HTTP, HTTPS and TFTP servers on 127.0.0.1 for the fetcher's tests.

    fetch-servers.py ROOT CERT KEY

Serves the files under ROOT on three free ports and prints
"http PORT", "https PORT" and "tftp PORT" (one a line) once all listen;
ends when its standard input is closed.  Over HTTP(S), besides the files:
/redirect answers 302 (to /script), /broken 500, /truncated promises more
bytes than it sends; a missing file is 404.  Over TFTP a missing file is
the error "File not found".
"""
import http.server
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading

ROOT, CERT, KEY = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/redirect":
            self.answer(302, b"<html>moved to /script</html>\n",
                        [("Location", "/script")])
        elif self.path == "/broken":
            self.answer(500, b"<html>internal server error</html>\n")
        elif self.path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"username partial\n")
            self.wfile.flush()
            self.close_connection = True
        else:
            name = os.path.join(ROOT, self.path.lstrip("/"))
            if not os.path.isfile(name):
                self.answer(404, b"<html>not found</html>\n")
                return
            with open(name, "rb") as f:
                self.answer(200, f.read())


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve_tftp(sock):
    """Read requests only, octet mode, 512-byte blocks, one client at a time."""
    while True:
        packet, peer = sock.recvfrom(1024)
        opcode = struct.unpack("!H", packet[:2])[0]
        if opcode != 1:
            continue
        filename = packet[2:].split(b"\0")[0].decode()
        threading.Thread(target=send_file, args=(filename, peer),
                         daemon=True).start()


def send_file(filename, peer):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(2)
    name = os.path.join(ROOT, filename.lstrip("/"))
    if not os.path.isfile(name):
        s.sendto(struct.pack("!HH", 5, 1) + b"File not found\0", peer)
        s.close()
        return
    with open(name, "rb") as f:
        data = f.read()
    block = 1
    offset = 0
    while True:
        chunk = data[offset:offset + 512]
        packet = struct.pack("!HH", 3, block & 0xFFFF) + chunk
        for _ in range(5):
            s.sendto(packet, peer)
            try:
                reply, _ = s.recvfrom(1024)
            except socket.timeout:
                continue
            op, number = struct.unpack("!HH", reply[:4])
            if op == 4 and number == block & 0xFFFF:
                break
        else:
            break
        if len(chunk) < 512:
            break
        block += 1
        offset += 512
    s.close()


def main():
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    tftp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    tftp.bind(("127.0.0.1", 0))
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=serve_tftp, args=(tftp,), daemon=True).start()
    print("http", plain.server_address[1])
    print("https", secure.server_address[1])
    print("tftp", tftp.getsockname()[1], flush=True)
    sys.stdin.read()


main()
