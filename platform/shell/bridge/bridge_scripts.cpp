/*
 * Builds the JavaScript texts that connect a page to the native side, by filling markers in fixed
 * templates. A call travels from `invoke` in the page's world as a DOM event on the document, is
 * picked up in the bridge world and posted to the native handler; the answer returns as a second
 * DOM event and settles the promise stored under the call's number. Native events come in by a
 * third DOM event and reach callbacks kept in the page. Both sides must be filled with the same
 * event names, and the call, reply and delivery formats are agreed only between these templates
 * and the native code.
 */
#include "shell/bridge/bridge_scripts.h"

#include "shell/bridge/bridge_call.h"

#include <nlohmann/json.hpp>

namespace platform::shell {

namespace {

// Every value put into a script is written as a JSON literal, never spliced
// in as source text.
std::string fill(std::string_view source, const nlohmann::json& parameters) {
    std::string out(source);
    for (const auto& [key, value] : parameters.items()) {
        // A marker is the key between two at signs, so the key `limit` fills every `@limit@`. A
        // marker without a matching key stays in the script as it is.
        const std::string marker = "@" + key + "@";
        // The last argument escapes everything outside ASCII, and quotes and backslashes are
        // escaped as well, so a value cannot end its own literal. Strings bring their quotes with
        // them, which is why the templates write the markers bare; a number such as the limit
        // becomes a plain number.
        const std::string literal = value.dump(-1, ' ', true);
        // The search goes on behind the inserted literal. Starting again at `at` would loop
        // forever on a value that contains its own marker.
        for (auto at = out.find(marker); at != std::string::npos; at = out.find(marker, at + literal.size()))
            out.replace(at, marker.size(), literal);
    }
    return out;
}

// Page world, top frame only. `invoke('app.name')` as the first call sends the detail
// `1:{"name":"app.name","args":null}`. The promise is stored before the dispatch because
// dispatching is synchronous and a refusal can arrive while it still runs. `dispatchEvent` returns
// true when nobody cancelled the event, which here means that no bridge took the call. The DOM and
// JSON functions are read once at the start, so a page that later reassigns those globals does not
// change what `invoke` uses. An error thrown by a handler is rethrown from a timer, outside the
// dispatch.
constexpr std::string_view kEntryPoint = R"JS((function (globalName, callEvent, replyEvent, deliveryEvent) {
  'use strict';
  if (window !== window.top) return;
  const doc = document;
  const listen = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent, Promised = Promise, stringify = JSON.stringify, parse = JSON.parse;
  const pending = new Map(), callbacks = new Map();
  let nextCall = 1, nextCallback = 1;

  // Functions among the arguments (an event handler) stay in this page and
  // travel as numbers.
  function replaceFunctions(key, value) {
    if (typeof value !== 'function') return value;
    const id = nextCallback++;
    callbacks.set(id, value);
    return id;
  }

  function readDetail(event) {
    if (typeof event.detail !== 'string') return null;
    try { return parse(event.detail); } catch (_) { return null; }
  }

  listen.call(doc, replyEvent, function (event) {
    const answer = readDetail(event);
    if (!answer || !pending.has(answer.id)) return;
    const settle = pending.get(answer.id);
    pending.delete(answer.id);
    if (answer.ok) settle.resolve(answer.value); else settle.reject(String(answer.error));
  });

  listen.call(doc, deliveryEvent, function (event) {
    const delivery = readDetail(event);
    const handler = delivery && callbacks.get(delivery.handler);
    if (typeof handler !== 'function') return;
    try {
      handler({ event: delivery.event, id: delivery.id, payload: delivery.payload });
    } catch (error) {
      setTimeout(function () { throw error; }, 0);
    }
  });

  function invoke(name, args) {
    return new Promised(function (resolve, reject) {
      let text;
      try {
        text = stringify({ name: name, args: args === undefined ? null : args }, replaceFunctions);
      } catch (error) {
        reject('Command ' + name + ': arguments cannot be sent as JSON: ' + error);
        return;
      }
      const id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      const call = new Custom(callEvent, { detail: id + ':' + text, cancelable: true });
      // The bridge world cancels the event when it takes the call.
      if (dispatch.call(doc, call)) {
        pending.delete(id);
        reject('The native bridge is not available');
      }
    });
  }

  Object.defineProperty(window, globalName, {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})(@global@, @call@, @reply@, @delivery@);
)JS";

// Bridge world. `preventDefault` must run during the dispatch and before any refusal, since it
// tells the entry point that the call was taken. The detail is split at its first colon: `7:{...}`
// gives id 7 and the rest as the call, while a missing or leading colon drops the event
// unanswered. `value` is joined in unquoted, so the native side has to answer with JSON text;
// errors go through `JSON.stringify` instead.
constexpr std::string_view kBridgeWorldSource =
    R"JS((function (handlerName, callEvent, replyEvent, limit, oversized) {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;

  function answer(text) {
    document.dispatchEvent(new CustomEvent(replyEvent, { detail: text }));
  }
  function refuse(id, message) {
    answer(JSON.stringify({ id: id, ok: false, error: String(message) }));
  }

  document.addEventListener(callEvent, function (event) {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    if (colon < 1 || !Number.isSafeInteger(id)) return;
    event.preventDefault();
    const call = detail.slice(colon + 1);
    // Longer than the limit in UTF-16 units is longer in UTF-8 bytes too;
    // the native side checks the exact size.
    if (call.length > limit) { refuse(id, oversized); return; }
    // The URL is this document's own, read the moment the call is made.
    handler.postMessage({ href: location.href, call: call }).then(function (value) {
      answer('{"id":' + id + ',"ok":true,"value":' + value + '}');
    }, function (error) {
      refuse(id, error && error.message !== undefined ? error.message : error);
    });
  }, true);
})(@handler@, @call@, @reply@, @limit@, @oversized@);
)JS";

// The listener sits on the window in the bubbling phase, so handlers deeper in the page run first
// and can keep a click by cancelling it. A link's own `target` wins over that of `<base>`, even
// when it is empty. Ctrl or Shift counts as asking for a new window whatever the target is; Meta
// and Alt leave the click alone. The call is posted in the same form as one from `invoke`, but its
// answer is dropped because no promise waits for it.
constexpr std::string_view kLinkRule = R"JS((function (handlerName, schemes) {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;

  function nearestLink(event) {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) return node;
    }
    return null;
  }

  function targetOf(link) {
    if (link.hasAttribute('target')) return link.getAttribute('target');
    const base = document.querySelector('base[target]');
    return base ? base.getAttribute('target') : null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = nearestLink(event);
    if (!link || !link.hasAttribute('href')) return;
    if (targetOf(link) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch (_) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    const call = JSON.stringify({ name: 'opener.open_url', args: { url: url.href } });
    handler.postMessage({ href: location.href, call: call }).catch(function () {});
  });
})(@handler@, @schemes@);
)JS";

} // namespace

std::string entry_point_script(std::string_view global_name) {
    return fill(kEntryPoint, {{"global", global_name},
                              {"call", kCallEvent},
                              {"reply", kReplyEvent},
                              {"delivery", kDeliveryEvent}});
}

std::string bridge_world_script() {
    return fill(kBridgeWorldSource, {{"handler", kBridgeHandler},
                                     {"call", kCallEvent},
                                     {"reply", kReplyEvent},
                                     {"limit", kMaxBridgeMessageBytes},
                                     {"oversized", oversized_message_text()}});
}

std::string link_rule_script() {
    // The colons belong to the schemes: `URL.protocol` yields `https:`, not `https`, and the
    // script compares the whole string.
    return fill(kLinkRule, {{"handler", kBridgeHandler},
                            {"schemes", nlohmann::json::array({"http:", "https:", "mailto:", "tel:"})}});
}

std::string_view event_delivery_body() {
    // Built on the first call and kept for the life of the process, so the returned view stays
    // valid. `text` is no marker; it remains a free name that the caller binds as an argument.
    static const std::string body =
        fill("document.dispatchEvent(new CustomEvent(@delivery@, { detail: text }));",
             {{"delivery", kDeliveryEvent}});
    return body;
}

} // namespace platform::shell
