// Appended to the module's loader: starts the window the loading page asks for. Both pages load
// the same loader and module; the script tag's data-entry names the entry point ("room" or
// "pill"). No inline script and no eval, so the pages' script-src 'self' is enough (plus
// 'wasm-unsafe-eval' for compiling the module).
(function () {
  var diag = false;
  try { diag = new URLSearchParams(location.search).has("diag"); } catch (e) { diag = false; }
  function report() { if (diag) console.error.apply(console, arguments); }
  var script = document.currentScript;
  var entry = script && script.dataset ? script.dataset.entry : "";
  var start = { room: "_lanternby_start_room", pill: "_lanternby_start_pill" }[entry];
  if (!start) {
    report("lanternby: the page names no known window (data-entry)");
    return;
  }
  createLanternby().then(function (module) {
    module[start]();
  }, function (error) {
    report("lanternby: the interface module could not start", error);
  });
})();
