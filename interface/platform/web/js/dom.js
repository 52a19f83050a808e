// The document through integer handles (see core.js). Events reach C++ synchronously through
// lb_web_dom_event while the browser dispatches them; C++ answers which of preventDefault,
// stopPropagation and stopImmediatePropagation to call on the live event.
var LibraryLanternbyDom = {
  lb_dom_init: function (scratch) { LB.scratch = scratch; },

  // --- tree ---
  lb_dom_create: function (tag, tagLength, svg) {
    var name = LB.str(tag, tagLength);
    try {
      return LB.track(svg ? document.createElementNS('http://www.w3.org/2000/svg', name) : document.createElement(name));
    } catch (e) {
      return 0;  // an invalid tag name
    }
  },
  lb_dom_create_text: function (text, length) { return LB.track(document.createTextNode(LB.str(text, length))); },
  lb_dom_insert: function (parent, child, reference) {
    var p = LB.nodeOf(parent), c = LB.nodeOf(child), r = reference ? LB.nodeOf(reference) : null;
    if (!p || !c || (reference && !r)) return;
    try { p.insertBefore(c, r); } catch (e) { /* HierarchyRequestError, NotFoundError */ }
  },
  lb_dom_remove: function (node) {
    var n = LB.nodeOf(node);
    if (n && n.parentNode) n.parentNode.removeChild(n);
  },
  lb_dom_replace_children: function (parent, ids, count) {
    var p = LB.nodeOf(parent);
    if (!p) return;
    var children = [];
    for (var i = 0; i < count; ++i) {
      var c = LB.nodeOf(HEAPU32[(ids >> 2) + i]);
      if (c) children.push(c);
    }
    try {
      if (p.replaceChildren) {
        p.replaceChildren.apply(p, children);
      } else {
        while (p.firstChild) p.removeChild(p.firstChild);
        children.forEach(function (c) { p.appendChild(c); });
      }
    } catch (e) {}
  },
  lb_dom_parent: function (node) {
    var n = LB.nodeOf(node);
    return n ? LB.idOf(n.parentNode) : 0;
  },
  lb_dom_children: function (node) {
    var n = LB.nodeOf(node);
    var list = [];
    if (n) for (var c = n.firstChild; c; c = c.nextSibling) if (c.nodeType === 1 || c.nodeType === 3) list.push(c);
    return LB.idsOut(list);
  },
  lb_dom_contains: function (ancestor, node) {
    var a = LB.nodeOf(ancestor), n = LB.nodeOf(node);
    return a && n && a.contains && a.contains(n) ? 1 : 0;
  },
  lb_dom_connected: function (node) {
    var n = LB.nodeOf(node);
    if (!n) return 0;
    return (n.isConnected !== undefined ? n.isConnected : document.documentElement.contains(n)) ? 1 : 0;
  },
  lb_dom_root: function (which) {
    return LB.idOf(which === 0 ? document.documentElement : which === 1 ? document.head : document.body);
  },
  lb_dom_by_id: function (id, length) { return LB.idOf(document.getElementById(LB.str(id, length))); },
  lb_dom_closest: function (node, selector, length) {
    var n = LB.nodeOf(node);
    if (!n) return 0;
    var element = n.nodeType === 1 ? n : n.parentElement;
    try { return element ? LB.idOf(element.closest(LB.str(selector, length))) : 0; } catch (e) { return 0; }
  },
  lb_dom_matches: function (node, selector, length) {
    var n = LB.nodeOf(node);
    try { return n && n.nodeType === 1 && n.matches(LB.str(selector, length)) ? 1 : 0; } catch (e) { return 0; }
  },
  lb_dom_query: function (root, selector, length) {
    var r = LB.nodeOf(root);
    try { return r && r.querySelector ? LB.idOf(r.querySelector(LB.str(selector, length))) : 0; } catch (e) { return 0; }
  },
  lb_dom_query_all: function (root, selector, length) {
    var r = LB.nodeOf(root);
    var found = [];
    try { if (r && r.querySelectorAll) found = Array.prototype.slice.call(r.querySelectorAll(LB.str(selector, length))); } catch (e) {}
    return LB.idsOut(found);
  },
  lb_dom_tag: function (node) {
    var n = LB.nodeOf(node);
    if (!n) return 0;
    return LB.out(n.nodeType === 1 ? n.localName : n.nodeType === 3 ? '#text' : n.nodeType === 9 ? '#document' : n.nodeName);
  },
  lb_dom_release: function (node) { LB.release(node); },

  // --- attributes, classes, text, style ---
  lb_dom_set_attribute: function (node, name, nameLength, value, valueLength) {
    var n = LB.nodeOf(node);
    try { if (n && n.setAttribute) n.setAttribute(LB.str(name, nameLength), LB.str(value, valueLength)); } catch (e) {}
  },
  lb_dom_remove_attribute: function (node, name, nameLength) {
    var n = LB.nodeOf(node);
    if (n && n.removeAttribute) n.removeAttribute(LB.str(name, nameLength));
  },
  lb_dom_get_attribute: function (node, name, nameLength) {
    var n = LB.nodeOf(node);
    return n && n.getAttribute ? LB.out(n.getAttribute(LB.str(name, nameLength))) : 0;
  },
  // op: 0 add, 1 remove, 2 toggle (force: -1 none, 0 off, 1 on), 3 contains. Returns presence after.
  lb_dom_class: function (node, name, length, op, force) {
    var n = LB.nodeOf(node);
    if (!n || !n.classList) return 0;
    var token = LB.str(name, length);
    try {
      if (op === 0) n.classList.add(token);
      else if (op === 1) n.classList.remove(token);
      else if (op === 2) return (force < 0 ? n.classList.toggle(token) : n.classList.toggle(token, force === 1)) ? 1 : 0;
      return n.classList.contains(token) ? 1 : 0;
    } catch (e) {
      return 0;  // an empty token or one with white space
    }
  },
  lb_dom_set_text: function (node, text, length) {
    var n = LB.nodeOf(node);
    if (n) n.textContent = LB.str(text, length);
  },
  lb_dom_get_text: function (node) {
    var n = LB.nodeOf(node);
    return LB.out(n && n.nodeType !== 9 ? n.textContent || '' : '');
  },
  lb_dom_set_style: function (node, property, propertyLength, value, valueLength) {
    var n = LB.nodeOf(node);
    if (!n || !n.style) return;
    var name = LB.str(property, propertyLength), text = LB.str(value, valueLength);
    if (text) n.style.setProperty(name, text); else n.style.removeProperty(name);
  },
  lb_dom_get_style: function (node, property, length) {
    var n = LB.nodeOf(node);
    return LB.out(n && n.style ? n.style.getPropertyValue(LB.str(property, length)) : '');
  },
  lb_dom_computed_style: function (node, property, length) {
    var n = LB.nodeOf(node);
    if (!n || n.nodeType !== 1) return LB.out('');
    return LB.out(getComputedStyle(n).getPropertyValue(LB.str(property, length)));
  },

  // --- form controls ---
  lb_dom_value: function (node) {
    var n = LB.nodeOf(node);
    return LB.out(n && n.value !== undefined && n.value !== null ? String(n.value) : '');
  },
  lb_dom_set_value: function (node, value, length) {
    var n = LB.nodeOf(node);
    if (n && 'value' in n) n.value = LB.str(value, length);
  },
  lb_dom_checked: function (node) {
    var n = LB.nodeOf(node);
    return n && n.checked ? 1 : 0;
  },
  lb_dom_set_checked: function (node, checked) {
    var n = LB.nodeOf(node);
    if (n && 'checked' in n) n.checked = !!checked;
  },
  lb_dom_selection: function (node, out) {
    var n = LB.nodeOf(node), start = 0, end = 0;
    try {
      if (n && typeof n.selectionStart === 'number') { start = n.selectionStart; end = n.selectionEnd; }
    } catch (e) { /* types without a selection throw */ }
    HEAP32[out >> 2] = start;
    HEAP32[(out >> 2) + 1] = end;
  },
  lb_dom_set_selection: function (node, start, end) {
    var n = LB.nodeOf(node);
    try { if (n && n.setSelectionRange) n.setSelectionRange(start, end); } catch (e) {}
  },

  // --- focus ---
  lb_dom_focus: function (node, preventScroll) {
    var n = LB.nodeOf(node);
    try { if (n && n.focus) n.focus({ preventScroll: !!preventScroll }); } catch (e) {}
  },
  lb_dom_blur: function (node) {
    var n = LB.nodeOf(node);
    if (n && n.blur) n.blur();
  },
  lb_dom_active: function () { return LB.idOf(document.activeElement || document.body); },

  // --- layout and scrolling (results in doubles at out) ---
  lb_dom_rect: function (node, out) {
    var n = LB.nodeOf(node), r = n && n.getBoundingClientRect ? n.getBoundingClientRect() : null, at = out >> 3;
    HEAPF64[at] = r ? r.left : 0;
    HEAPF64[at + 1] = r ? r.top : 0;
    HEAPF64[at + 2] = r ? r.width : 0;
    HEAPF64[at + 3] = r ? r.height : 0;
  },
  lb_dom_client_size: function (node, out) {
    var n = LB.nodeOf(node), at = out >> 3;
    HEAPF64[at] = n && n.clientWidth || 0;
    HEAPF64[at + 1] = n && n.clientHeight || 0;
  },
  lb_dom_scroll_state: function (node, out) {
    var n = LB.nodeOf(node), at = out >> 3;
    var values = n ? [n.scrollTop, n.scrollLeft, n.scrollHeight, n.scrollWidth, n.clientHeight, n.clientWidth] : [];
    for (var i = 0; i < 6; ++i) HEAPF64[at + i] = values[i] || 0;
  },
  lb_dom_scroll_to: function (node, top, left, smooth) {
    var n = LB.nodeOf(node);
    if (!n) return;
    var options = { behavior: smooth ? 'smooth' : 'auto' };
    if (!isNaN(top)) options.top = top;
    if (!isNaN(left)) options.left = left;
    if (n.scrollTo) { n.scrollTo(options); return; }
    if (!isNaN(top)) n.scrollTop = top;
    if (!isNaN(left)) n.scrollLeft = left;
  },
  lb_dom_scroll_into_view: function (node, block, smooth) {
    var n = LB.nodeOf(node);
    if (n && n.scrollIntoView) n.scrollIntoView({ block: ['start', 'center', 'end', 'nearest'][block] || 'nearest', behavior: smooth ? 'smooth' : 'auto' });
  },

  // --- events ---
  // flags: 1 capture, 2 passive, 4 once. Returns 0 when the target does not exist.
  lb_dom_listen: function (target, type, typeLength, listener, flags) {
    var node = LB.nodeOf(target);
    if (!node) return 0;
    var name = LB.str(type, typeLength);
    var options = { capture: !!(flags & 1), passive: !!(flags & 2), once: !!(flags & 4) };
    var handler = function (event) { LB.deliver(listener, event, options.once); };
    node.addEventListener(name, handler, options);
    var fixed = node === window || node === document;
    LB.listeners.set(listener, { target: fixed ? node : LB.weak(node), fixed: fixed, type: name, handler: handler, capture: options.capture });
    return 1;
  },
  // A ResizeObserver on one node, delivered like an event of type lanternby-size-changed.
  lb_dom_observe_size: function (target, listener) {
    var node = LB.nodeOf(target);
    if (!node || typeof ResizeObserver !== 'function') return 0;
    var ignore = function () {};
    var observer = new ResizeObserver(function () {
      LB.deliver(listener, { type: 'lanternby-size-changed', target: node, currentTarget: node, eventPhase: 2,
                             preventDefault: ignore, stopPropagation: ignore, stopImmediatePropagation: ignore }, false);
    });
    observer.observe(node);
    LB.listeners.set(listener, { observer: observer });
    return 1;
  },
  lb_dom_unlisten: function (listener) {
    var entry = LB.listeners.get(listener);
    if (!entry) return;
    LB.listeners.delete(listener);
    if (entry.observer) { entry.observer.disconnect(); return; }
    var node = entry.fixed || !LB.hasWeakRef ? entry.target : entry.target.deref();
    if (node) node.removeEventListener(entry.type, entry.handler, { capture: entry.capture });
  },
  lb_dom_dispatch_custom: function (target, type, typeLength, detail, detailLength) {
    var node = LB.nodeOf(target);
    if (!node) return;
    var value = null;
    try { value = JSON.parse(LB.str(detail, detailLength)); } catch (e) {}
    node.dispatchEvent(new CustomEvent(LB.str(type, typeLength), { detail: value, bubbles: true }));
  },
  lb_dom_pointer_capture: function (node, pointerId, capture) {
    var n = LB.nodeOf(node);
    try { if (capture) n.setPointerCapture(pointerId); else n.releasePointerCapture(pointerId); } catch (e) {}
  },

  // --- animations ---
  lb_dom_animate: function (node, frames, framesLength, duration, delay, easing, easingLength, fill, fillLength, iterations, id) {
    var n = LB.nodeOf(node);
    var keyframes = [];
    try { keyframes = JSON.parse(LB.str(frames, framesLength)); } catch (e) {}
    var finish = function () { LB.animations.delete(id); LB.fire(id, 1, 0); };
    if (!n || typeof n.animate !== 'function') { setTimeout(finish, 0); return; }
    try {
      var animation = n.animate(keyframes, {
        duration: duration, delay: delay, easing: LB.str(easing, easingLength) || 'linear',
        fill: LB.str(fill, fillLength) || 'none', iterations: iterations,
      });
      animation.onfinish = finish;
      LB.animations.set(id, animation);
    } catch (e) {
      setTimeout(finish, 0);  // keyframes the browser refuses: end at once, as without animations
    }
  },
  lb_dom_cancel_animation: function (id) {
    var animation = LB.animations.get(id);
    if (!animation) return;
    LB.animations.delete(id);
    animation.onfinish = null;
    animation.cancel();
  },

  // --- document ---
  lb_dom_hidden: function () { return document.hidden ? 1 : 0; },
  lb_dom_has_focus: function () { return document.hasFocus() ? 1 : 0; },
  lb_dom_set_title: function (text, length) { document.title = LB.str(text, length); },
  lb_dom_decode_image: function (node, id) {
    var image = LB.nodeOf(node);
    var answer = function (decoded) { LB.fire(id, decoded ? 1 : 0, 0); };
    if (!image || typeof image.decode !== 'function') { setTimeout(function () { answer(false); }, 0); return; }
    image.decode().then(function () { answer(true); }, function () { answer(false); });
  },
  lb_dom_fonts_ready: function (id) {
    var done = function () { LB.fire(id, 1, 0); };
    if (document.fonts && document.fonts.ready) document.fonts.ready.then(done, done);
    else setTimeout(done, 0);
  },
};

autoAddDeps(LibraryLanternbyDom, '$LB');
mergeInto(LibraryManager.library, LibraryLanternbyDom);
