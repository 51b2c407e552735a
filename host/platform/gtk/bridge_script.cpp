#include "platform/gtk/bridge_script.hpp"

#include "common/json.hpp"

namespace tw {
namespace {

// Messages go out as JSON text, so the host reads exactly what JSON.stringify wrote (key order,
// toJSON, dropped undefined). Every reply is a JSON text {"ok":true,"value":...} or
// {"ok":false,"error":"..."}; a failure rejects with the plain text. Handlers get {event, payload,
// source}. Nothing here is writable from the page, so a script cannot swap the transport under the
// page's own modules.
constexpr const char* kBody = R"JS(
((LABEL) => {
  if (window.__TW_SHELL__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.twShell) return;
  const handler = window.webkit.messageHandlers.twShell;
  const call = (message) => handler.postMessage(JSON.stringify(message)).then((text) => {
    const envelope = JSON.parse(text);
    if (envelope.ok) return envelope.value;
    throw String(envelope.error);
  });
  const listeners = new Map();
  const deliver = (event, payloadText, source) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (_) { return; }
    const e = source ? { event, payload, source } : { event, payload };
    for (const h of Array.from(set)) {
      try { h(e); } catch (err) { console.error('shell event handler failed:', err); }
    }
  };
  const shell = Object.freeze({
    label: LABEL,
    invoke: (cmd, args) => call({ kind: 'invoke', cmd: String(cmd), args: args === undefined ? {} : args }),
    listen: (event, h) => {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (e) => h(e);
      listeners.get(name).add(entry);
      return Promise.resolve(() => { const s = listeners.get(name); if (s) s.delete(entry); });
    },
    emit: (event, payload, target) => call({ kind: 'emit', event: String(event),
      payload: payload === undefined ? null : payload, target: target === undefined ? null : target }),
    op: (name, args) => call({ kind: 'op', name: String(name), args: args === undefined ? {} : args }),
  });
  Object.defineProperty(window, '__TW_SHELL_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__TW_SHELL__', { value: shell });
})
)JS";

}  // namespace

std::string bridge_script_source(const std::string& label) {
    return std::string(kBody) + "(" + Json(label).dump(-1, ' ', true) + ");\n";
}

}  // namespace tw
