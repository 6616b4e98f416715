# A loopback HTTPS server for the updater tests. Routes are read from ROOT/routes.json on every request
# ({"/path": {"status": 200, "file": "name"}}), so a test can change them between calls; each request's
# path and headers are appended to ROOT/requests.log. Writes its port to PORT_FILE once listening.
import http.server
import json
import os
import ssl
import sys

root, cert, key, port_file = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers)}) + "\n")
        with open(os.path.join(root, "routes.json")) as f:
            route = json.load(f).get(self.path)
        if route is None:
            route = {"status": 404}
        body = b""
        if "file" in route:
            with open(os.path.join(root, route["file"]), "rb") as f:
                body = f.read()
        self.send_response(route.get("status", 200))
        if route.get("status", 200) != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
