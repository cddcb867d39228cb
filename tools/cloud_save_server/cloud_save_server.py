#!/usr/bin/env python3
"""A local stand-in of the cloud-save web service, for tests and for pointing a run at it.

Serves the service's routes under any "/<version>/<platform>" base:
  GET  token                      ticket in "Authorization", Steam id in "PlatformId" -> token
  (every other route needs "Authorization: Bearer <token>", else 401)
  GET      saves                  the games list: the entries set through the control route, as they are
  POST     saves                  a new camp (its metadata): 201 with its id, the lock taken by the caller
  GET|POST|PUT|DELETE saves/<id>/rights/public   the camp's public right (kept as posted)
  GET|PUT|PATCH|DELETE saves/<id> the stored save (a "save-meta" header names its version; DELETE also
                                  drops the camp from the games list)
  GET|PUT  saves/<id>/info        the camp's metadata
  GET|PUT  saves/<id>/lock        the lock (GET takes it when it is free or expired)
  GET      saves/<id>/rights/<webId>  a player's rights (404 when none are stored)
  GET      saves/<id>/rights      the members' rights set through the control route (a JSON list of platform
                                  ids in the body keeps only theirs); POST adds a member's
                                  rights, PUT|DELETE saves/<id>/rights/<recordId> change or drop them
Bodies may come sized or chunked, with "Expect: 100-continue". "timeRequest=true" in the query adds a
"time-markers" header.

Control routes (no token): POST /control/inject with a JSON list of answers that replace the next
matching requests ({"match": "/lock", "status": 500, "times": 2, "body": "...", "contentType": "...",
"delay": 0.5, "drop": true, "bigBody": true, "maintenance": [start, end], "headers": {..}}),
POST /control/state to set {"saves": {id: {"version": v, "hex": "..."}}, "rights": {webId: {...}},
"meta": {id: {...}}, "list": [entries], "lock": {id: platformId}, "lockSeconds": n}, GET /control/state
to read everything back (with the log of requests, queries included).

Usage: cloud_save_server.py [--tls DIR] [--port N]. With --tls a throw-away CA ("root.crt") and a
certificate for 127.0.0.1 and localhost are made in DIR with openssl. Prints "PORT <n>" when it listens.
Listens on 127.0.0.1 only.
"""
import argparse
import base64
import json
import os
import secrets
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {
    "tokens": {},      # token -> {"Id": webId, "PlatformId": str}
    "webIds": {},      # platform id (str) -> web id
    "saves": {},       # save id (str) -> {"version": int, "data": bytes, "increment": int}
    "meta": {},        # save id (str) -> dict
    "lock": {},        # save id (str) -> {"PlatformId": str, "until": float}
    "rights": {},      # web id (str) -> rights dict
    "rightsList": [],  # the camp's members' rights ({"Id", "PlatformId", "Rights"}); a list of platform ids
                       # in the body narrows the answer to them
    "list": [],        # the games list's entries ({"Id", "PlatformId", "Meta", "Rights"})
    "publicRights": {},  # save id (str) -> the public right posted
    "inject": [],
    "twitchUsers": {}, # OAuth token -> the Twitch API's user answer (a dict, or raw text sent as it is)
    "log": [],         # "METHOD path" of each request
    "lockSeconds": 60,
    "tokenSeconds": 300,
}


def make_certificates(folder):
    os.makedirs(folder, exist_ok=True)
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "root.crt", "-days", "2",
        "-subj", "/CN=Rookfield Test CA")
    with open(os.path.join(folder, "san.cnf"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
        "/CN=127.0.0.1")
    run("x509", "-req", "-in", "server.csr", "-CA", "root.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
        "server.crt", "-days", "2", "-extfile", "san.cnf")
    return os.path.join(folder, "server.crt"), os.path.join(folder, "server.key")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    # ---- plumbing
    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, status, body=b"", content_type="application/json", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if "timeRequest=true" in self.path:
            self.send_header("time-markers", json.dumps([{"Name": "db", "Time": 1.5}, {"Name": "total", "Time": 2}]))
        self.end_headers()
        self.wfile.write(body)

    def injected(self):
        with LOCK:
            for rule in STATE["inject"]:
                if rule.get("match", "") in self.path and rule.get("method", self.command) == self.command:
                    rule["times"] = rule.get("times", 1) - 1
                    if rule["times"] <= 0:
                        STATE["inject"].remove(rule)
                    return dict(rule)
        return None

    def apply_rule(self, rule):
        if rule.get("delay"):
            time.sleep(float(rule["delay"]))
        if rule.get("drop"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        if rule.get("bigBody"):
            self.answer(200, b"x" * 204801, "application/octet-stream")
            return True
        body = rule.get("body")
        if rule.get("maintenance") is not None:
            start, end = rule["maintenance"]
            body = {"Maintenance": {"startTime": start, "endTime": end}}
        if "status" in rule or body is not None:
            self.answer(int(rule.get("status", 200)), body if body is not None else b"",
                        rule.get("contentType", "application/json"), rule.get("headers"))
            return True
        return False

    def caller(self):
        value = self.headers.get("Authorization", "")
        if not value.startswith("Bearer "):
            return None
        with LOCK:
            return STATE["tokens"].get(value[len("Bearer "):])

    # ---- routes
    def route(self):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p != ""]
        query = urllib.parse.parse_qs(url.query)
        with LOCK:
            STATE["log"].append(self.command + " " + self.path)
        if parts[:1] == ["control"]:
            return self.control(parts[1:], body)
        rule = self.injected()
        if rule and self.apply_rule(rule):
            return
        if parts == ["kraken", "user"]:
            return self.twitch_user()
        if len(parts) < 3:
            return self.answer(404, {"Error": "NotFound", "Detail": self.path, "CustomErrorCode": 0})
        rest = parts[2:]
        if rest == ["token"]:
            return self.token()
        who = self.caller()
        if who is None:
            return self.answer(401, {"Error": "Unauthorized", "Detail": "bearer token", "CustomErrorCode": 0})
        if rest == ["saves"]:
            return self.saves_list(who, body)
        if rest[0] == "saves" and len(rest) >= 4 and rest[2:4] == ["rights", "public"]:
            return self.public_right(rest[1], body)
        if rest[0] == "saves" and len(rest) >= 2:
            save_id = rest[1]
            if len(rest) == 2:
                return self.save(save_id, query, body)
            if rest[2] == "info":
                return self.info(save_id, body)
            if rest[2] == "lock":
                return self.lock(save_id, who, body)
            if rest[2] == "rights" and len(rest) == 3 and self.command == "GET":
                return self.rights_list(body)
            if rest[2] == "rights" and len(rest) == 3 and self.command == "POST":
                record = json.loads(body or b"{}")
                with LOCK:
                    record_id = 5000 + len(STATE["rightsList"])
                    platform = record.pop("PlatformId", "")
                    STATE["rightsList"].append({"Id": record_id, "PlatformId": platform, "Rights": record})
                return self.answer(201, {"Id": record_id})
            if rest[2] == "rights" and len(rest) >= 4 and self.command in ("PUT", "DELETE") and rest[3].isdigit():
                with LOCK:
                    kept = [e for e in STATE["rightsList"] if str(e.get("Id")) != rest[3]]
                    if self.command == "PUT":
                        record = json.loads(body or b"{}")
                        platform = record.pop("PlatformId", "")
                        kept.append({"Id": int(rest[3]), "PlatformId": platform, "Rights": record})
                    STATE["rightsList"] = kept
                return self.answer(200, b"")
            if rest[2] == "rights" and len(rest) >= 4:
                with LOCK:
                    rights = STATE["rights"].get(rest[3])
                if rights is None:
                    return self.answer(404, {"Error": "NotFound", "Detail": "rights", "CustomErrorCode": 0})
                return self.answer(200, rights)
        return self.answer(404, {"Error": "NotFound", "Detail": self.path, "CustomErrorCode": 0})

    def twitch_user(self):
        value = self.headers.get("Authorization", "")
        if self.headers.get("Accept", "") != "application/vnd.twitchtv.v3+json":
            return self.answer(400, {"error": "Bad Request", "status": 400, "message": "API version"})
        with LOCK:
            user = STATE["twitchUsers"].get(value[len("OAuth "):]) if value.startswith("OAuth ") else None
        if user is None:
            return self.answer(401, {"error": "Unauthorized", "status": 401, "message": "invalid oauth token"})
        return self.answer(200, user.encode() if isinstance(user, str) else user)

    def token(self):
        ticket = self.headers.get("Authorization", "")
        platform = self.headers.get("PlatformId", "")
        if not ticket or not platform.isdigit():
            return self.answer(401, {"Error": "Unauthorized", "Detail": "ticket", "CustomErrorCode": 0})
        with LOCK:
            web = STATE["webIds"].setdefault(platform, 1000 + len(STATE["webIds"]))
            token = secrets.token_hex(24)
            STATE["tokens"][token] = {"Id": web, "PlatformId": platform}
            seconds = STATE["tokenSeconds"]
        return self.answer(200, {"Id": web, "Token": token, "Expires": seconds})

    def rights_list(self, body):
        wanted = json.loads(body or b"[]") if body else []
        with LOCK:
            entries = [e for e in STATE["rightsList"] if not wanted or e.get("PlatformId") in wanted]
        return self.answer(200, entries)

    def public_right(self, save_id, body):
        with LOCK:
            if self.command in ("POST", "PUT"):
                STATE["publicRights"][save_id] = json.loads(body or b"{}")
                return self.answer(200, b"")
            if self.command == "DELETE":
                STATE["publicRights"].pop(save_id, None)
                return self.answer(200, b"")
            right = STATE["publicRights"].get(save_id)
        if right is None:
            return self.answer(404, {"Error": "NotFound", "Detail": "public right", "CustomErrorCode": 0})
        return self.answer(200, {"Id": int(save_id), "Rights": right})

    def saves_list(self, who, body):
        with LOCK:
            if self.command == "GET":
                return self.answer(200, list(STATE["list"]))
            if self.command == "POST":
                meta = json.loads(body or b"{}")
                ids = [int(k) for k in STATE["meta"].keys()] + [e.get("Id", 0) for e in STATE["list"]]
                new_id = max(ids + [100]) + 1
                STATE["meta"][str(new_id)] = meta
                STATE["lock"][str(new_id)] = {"PlatformId": who["PlatformId"], "until": time.time() + STATE["lockSeconds"]}
                return self.answer(201, {"saveId": new_id, "lockExpiration": STATE["lockSeconds"]})
        return self.answer(405, b"")

    def save(self, save_id, query, body):
        with LOCK:
            if self.command == "GET":
                save = STATE["saves"].get(save_id)
                if save is None:
                    return self.answer(200, b"", "application/octet-stream")
                headers = {"save-meta": json.dumps({"Version": save["version"]})}
                return self.answer(200, save["data"], "application/octet-stream", headers)
            if self.command in ("PUT", "PATCH"):
                STATE["saves"][save_id] = {"version": int(query.get("version", ["0"])[0]),
                                           "increment": int(query.get("increment", ["0"])[0]), "data": body}
                return self.answer(200, b"")
            if self.command == "DELETE":
                STATE["saves"].pop(save_id, None)
                STATE["list"] = [e for e in STATE["list"] if str(e.get("Id")) != save_id]
                return self.answer(200, b"")
        return self.answer(405, b"")

    def info(self, save_id, body):
        with LOCK:
            if self.command == "PUT":
                STATE["meta"][save_id] = json.loads(body or b"{}")
                return self.answer(200, b"")
            meta = dict({"Name": "camp", "CampLVL": 1, "NbPlayers": 1, "NbMaxPlayers": 4, "Public": False,
                         "TimeSinceUpdate": 0, "FriendlyFire": 10}, **STATE["meta"].get(save_id, {}))
            meta.setdefault("TimeSinceUpdate", 0)
        return self.answer(200, {"Meta": meta})

    def lock(self, save_id, who, body):
        now = time.time()
        with LOCK:
            held = STATE["lock"].get(save_id)
            if self.command == "PUT":
                web = json.loads(body or b"{}").get("Id")
                platform = next((p for p, w in STATE["webIds"].items() if w == web), None)
                if platform is None:
                    return self.answer(404, {"Error": "NotFound", "Detail": "web id", "CustomErrorCode": 0})
                STATE["lock"][save_id] = {"PlatformId": platform, "until": now + STATE["lockSeconds"]}
                return self.answer(200, b"")
            if held is None or held["until"] < now or held["PlatformId"] == who["PlatformId"]:
                held = {"PlatformId": who["PlatformId"], "until": now + STATE["lockSeconds"]}
                STATE["lock"][save_id] = held
            return self.answer(200, {"PlatformId": held["PlatformId"],
                                     "LockExpiration": max(0, int(held["until"] - now))})

    def control(self, parts, body):
        if parts == ["inject"] and self.command == "POST":
            with LOCK:
                STATE["inject"].extend(json.loads(body))
            return self.answer(200, b"")
        if parts == ["state"] and self.command == "POST":
            update = json.loads(body)
            with LOCK:
                for save_id, save in update.get("saves", {}).items():
                    STATE["saves"][save_id] = {"version": save.get("version", 0), "increment": 0,
                                               "data": bytes.fromhex(save.get("hex", ""))}
                STATE["rights"].update(update.get("rights", {}))
                STATE["meta"].update(update.get("meta", {}))
                STATE["webIds"].update(update.get("webIds", {}))
                STATE["twitchUsers"].update(update.get("twitchUsers", {}))
                if "list" in update:
                    STATE["list"] = list(update["list"])
                if "rightsList" in update:
                    STATE["rightsList"] = list(update["rightsList"])
                STATE["publicRights"].update(update.get("publicRights", {}))
                for save_id, platform in update.get("lock", {}).items():
                    STATE["lock"][save_id] = {"PlatformId": str(platform), "until": time.time() + STATE["lockSeconds"]}
                for key in ("lockSeconds", "tokenSeconds"):
                    if key in update:
                        STATE[key] = update[key]
            return self.answer(200, b"")
        if parts == ["state"]:
            with LOCK:
                out = {"saves": {k: {"version": v["version"], "increment": v["increment"], "hex": v["data"].hex()}
                                 for k, v in STATE["saves"].items()},
                       "meta": STATE["meta"], "webIds": STATE["webIds"], "log": STATE["log"],
                       "lock": {k: v["PlatformId"] for k, v in STATE["lock"].items()},
                       "list": STATE["list"], "publicRights": STATE["publicRights"]}
            return self.answer(200, out)
        return self.answer(404, b"")

    do_GET = do_PUT = do_POST = do_PATCH = do_DELETE = route


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", help="folder for the throw-away CA and certificate")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls:
        cert, key = make_certificates(args.tls)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
