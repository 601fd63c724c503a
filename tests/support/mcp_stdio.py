"""The lines a client writes to `vxm --mcp-stdio`: the opening handshake and
tool calls, one JSON message a line."""
import json


def tool_call(id_, name, arguments):
    return {"jsonrpc": "2.0", "id": id_, "method": "tools/call", "params": {"name": name, "arguments": arguments}}


def session_input(messages, client="test"):
    """The bytes of a session: initialize, initialized, then the messages."""
    opening = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": client, "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
    ]
    return "".join(json.dumps(m) + "\n" for m in opening + list(messages)).encode()
