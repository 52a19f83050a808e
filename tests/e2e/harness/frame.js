// A page framed by the harness: it says its name to its parent when it loads and echoes what
// its parent sends it, so the harness can tell which frame a message came from.
(function () {
  "use strict";
  var name = location.hash.slice(1);
  parent.postMessage({ from: name }, "*");
  addEventListener("message", function (event) {
    if (event.source === parent) parent.postMessage({ from: name, echo: event.data }, "*");
  });
})();
