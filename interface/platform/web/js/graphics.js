// WebGL 1 and 2D contexts of canvas elements. A context lives under a context id with the GL
// objects it made under object ids, so C++ holds only numbers; uniform locations are looked up
// once per program and name. A lost context answers its loss (preventDefault) so the browser
// may restore it; restoring drops every object id of that context.
var LibraryLanternbyGraphics = {
  $LBG__deps: ['$LB'],
  $LBG__postset: 'LBG.contexts = new Map();',
  $LBG: {
    contexts: null,
    next: 1,
    get: function (id) { return LBG.contexts.get(id >>> 0) || null; },
    object: function (entry, id) { return entry.objects.get(id >>> 0) || null; },
    keep: function (entry, object) {
      var id = entry.nextObject++;
      entry.objects.set(id, object);
      return id;
    },
    uniform: function (entry, program, name, length) {
      var p = LBG.object(entry, program);
      if (!p) return null;
      var key = LB.str(name, length), cache = entry.locations.get(program);
      if (!cache) entry.locations.set(program, cache = new Map());
      if (!cache.has(key)) cache.set(key, entry.gl.getUniformLocation(p.program, key));
      return cache.get(key);
    },
  },

  lb_gl_create__deps: ['$LBG'],
  lb_gl_create: function (canvas, flags) {
    var node = LB.nodeOf(canvas);
    if (!node || !node.getContext) return 0;
    var gl = null;
    try {
      gl = node.getContext('webgl', {
        alpha: !!(flags & 1), premultipliedAlpha: !!(flags & 2), antialias: !!(flags & 4),
        preserveDrawingBuffer: !!(flags & 8), powerPreference: 'low-power',
      });
    } catch (e) { gl = null; }
    if (!gl) return 0;
    var id = LBG.next++;
    var entry = { canvas: node, gl: gl, objects: new Map(), nextObject: 1, locations: new Map(), lost: null,
                  restored: null, loseExtension: gl.getExtension('WEBGL_lose_context') };
    entry.onLost = function (e) { e.preventDefault(); if (entry.lost) LB.fire(entry.lost, 1, 0); };
    entry.onRestored = function () {
      entry.objects.clear();
      entry.locations.clear();
      if (entry.restored) LB.fire(entry.restored, 1, 0);
    };
    node.addEventListener('webglcontextlost', entry.onLost);
    node.addEventListener('webglcontextrestored', entry.onRestored);
    LBG.contexts.set(id, entry);
    return id;
  },
  lb_gl_destroy: function (id) {
    var entry = LBG.get(id);
    if (!entry) return;
    var gl = entry.gl;
    if (!gl.isContextLost()) entry.objects.forEach(function (o) {
      if (o.program) { gl.deleteProgram(o.program); gl.deleteShader(o.vertex); gl.deleteShader(o.fragment); }
      else if (o.buffer) gl.deleteBuffer(o.buffer);
      else if (o.texture) gl.deleteTexture(o.texture);
    });
    entry.canvas.removeEventListener('webglcontextlost', entry.onLost);
    entry.canvas.removeEventListener('webglcontextrestored', entry.onRestored);
    LBG.contexts.delete(id >>> 0);
  },
  lb_gl_watch: function (id, which, callback) {
    var entry = LBG.get(id);
    if (!entry) return;
    if (which === 0) entry.lost = callback; else entry.restored = callback;
  },
  lb_gl_is_lost: function (id) {
    var entry = LBG.get(id);
    return !entry || entry.gl.isContextLost() ? 1 : 0;
  },
  // 0 linked; 1 vertex stage failed, 2 fragment stage, 3 link; the log comes back in *log.
  lb_gl_program: function (id, vs, vsLength, fs, fsLength, out) {
    var entry = LBG.get(id);
    HEAPU32[out >> 2] = 0;
    if (!entry || entry.gl.isContextLost()) return 4;
    var gl = entry.gl;
    var compile = function (type, source) {
      var shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      return shader;
    };
    var vertex = compile(gl.VERTEX_SHADER, LB.str(vs, vsLength));
    var fragment = compile(gl.FRAGMENT_SHADER, LB.str(fs, fsLength));
    var fail = function (stage, log) {
      gl.deleteShader(vertex);
      gl.deleteShader(fragment);
      var text = LB.out(log || '');  // allocates, so the view is read afterwards
      HEAPU32[out >> 2] = text;
      return stage;
    };
    if (!gl.getShaderParameter(vertex, gl.COMPILE_STATUS)) return fail(1, gl.getShaderInfoLog(vertex));
    if (!gl.getShaderParameter(fragment, gl.COMPILE_STATUS)) return fail(2, gl.getShaderInfoLog(fragment));
    var program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      var log = gl.getProgramInfoLog(program);
      gl.deleteProgram(program);
      return fail(3, log);
    }
    var kept = LBG.keep(entry, { program: program, vertex: vertex, fragment: fragment });
    HEAPU32[out >> 2] = kept;
    return 0;
  },
  lb_gl_buffer: function (id, data, count) {
    var entry = LBG.get(id);
    if (!entry || entry.gl.isContextLost()) return 0;
    var gl = entry.gl, buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, HEAPF32.slice(data >> 2, (data >> 2) + count), gl.STATIC_DRAW);
    return LBG.keep(entry, { buffer: buffer });
  },
  lb_gl_texture: function (id, flags) {
    var entry = LBG.get(id);
    if (!entry || entry.gl.isContextLost()) return 0;
    var gl = entry.gl, texture = gl.createTexture();
    var wrap = flags & 1 ? gl.REPEAT : gl.CLAMP_TO_EDGE, filter = flags & 2 ? gl.NEAREST : gl.LINEAR;
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, wrap);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, wrap);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
    return LBG.keep(entry, { texture: texture, flipY: !!(flags & 4), premultiply: !!(flags & 8), width: 0, height: 0 });
  },
  // source: an element (kind 0) or RGBA bytes (kind 1).
  $lbgUpload: function (entry, texture, upload) {
    var t = LBG.object(entry, texture);
    if (!t || !t.texture || entry.gl.isContextLost()) return 0;
    var gl = entry.gl;
    gl.bindTexture(gl.TEXTURE_2D, t.texture);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, t.flipY);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, t.premultiply);
    try { upload(gl, t); } catch (e) { return 0; }
    return gl.getError() === gl.NO_ERROR ? 1 : 0;
  },
  lb_gl_upload_element__deps: ['$lbgUpload'],
  lb_gl_upload_element: function (id, texture, source) {
    var entry = LBG.get(id), node = LB.nodeOf(source);
    if (!entry || !node) return 0;
    var width = node.videoWidth || node.naturalWidth || node.width || 0;
    var height = node.videoHeight || node.naturalHeight || node.height || 0;
    if (node instanceof HTMLImageElement && !node.complete) return 0;
    if (node instanceof HTMLMediaElement && node.readyState < 2) return 0;
    if (!width || !height) return 0;
    return lbgUpload(entry, texture, function (gl, t) {
      if (t.width === width && t.height === height) gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, node);
      else gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, node);
      t.width = width;
      t.height = height;
    });
  },
  lb_gl_upload_pixels__deps: ['$lbgUpload'],
  lb_gl_upload_pixels: function (id, texture, width, height, bytes, length) {
    var entry = LBG.get(id);
    if (!entry || length !== width * height * 4) return 0;
    return lbgUpload(entry, texture, function (gl, t) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                    HEAPU8.slice(bytes, bytes + length));
      t.width = width;
      t.height = height;
    });
  },
  lb_gl_delete: function (id, object) {
    var entry = LBG.get(id);
    if (!entry) return;
    var o = LBG.object(entry, object), gl = entry.gl;
    if (!o) return;
    entry.objects.delete(object >>> 0);
    entry.locations.delete(object >>> 0);
    if (gl.isContextLost()) return;
    if (o.program) { gl.deleteProgram(o.program); gl.deleteShader(o.vertex); gl.deleteShader(o.fragment); }
    else if (o.buffer) gl.deleteBuffer(o.buffer);
    else if (o.texture) gl.deleteTexture(o.texture);
  },
  lb_gl_viewport: function (id, x, y, w, h) {
    var entry = LBG.get(id);
    if (entry) entry.gl.viewport(x, y, w, h);
  },
  lb_gl_scissor: function (id, enabled, x, y, w, h) {
    var entry = LBG.get(id);
    if (!entry) return;
    var gl = entry.gl;
    if (enabled) { gl.enable(gl.SCISSOR_TEST); gl.scissor(x, y, w, h); } else gl.disable(gl.SCISSOR_TEST);
  },
  lb_gl_clear: function (id, r, g, b, a) {
    var entry = LBG.get(id);
    if (!entry) return;
    entry.gl.clearColor(r, g, b, a);
    entry.gl.clear(entry.gl.COLOR_BUFFER_BIT);
  },
  lb_gl_blend: function (id, mode) {
    var entry = LBG.get(id);
    if (!entry) return;
    var gl = entry.gl;
    if (mode === 0) { gl.disable(gl.BLEND); return; }
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, mode === 1 ? gl.ONE_MINUS_SRC_ALPHA : gl.ONE);
  },
  lb_gl_use: function (id, program) {
    var entry = LBG.get(id), p = entry && LBG.object(entry, program);
    if (p && p.program) entry.gl.useProgram(p.program);
  },
  lb_gl_attribute: function (id, program, name, length, buffer, components) {
    var entry = LBG.get(id);
    if (!entry) return;
    var p = LBG.object(entry, program), b = LBG.object(entry, buffer), gl = entry.gl;
    if (!p || !p.program || !b || !b.buffer) return;
    var location = gl.getAttribLocation(p.program, LB.str(name, length));
    if (location < 0) return;
    gl.bindBuffer(gl.ARRAY_BUFFER, b.buffer);
    gl.enableVertexAttribArray(location);
    gl.vertexAttribPointer(location, components, gl.FLOAT, false, 0, 0);
  },
  lb_gl_uniform: function (id, program, name, length, values, count) {
    var entry = LBG.get(id), location = entry && LBG.uniform(entry, program, name, length);
    if (!location) return;
    var gl = entry.gl, at = values >> 2, v = HEAPF32;
    if (count === 1) gl.uniform1f(location, v[at]);
    else if (count === 2) gl.uniform2f(location, v[at], v[at + 1]);
    else if (count === 3) gl.uniform3f(location, v[at], v[at + 1], v[at + 2]);
    else if (count === 4) gl.uniform4f(location, v[at], v[at + 1], v[at + 2], v[at + 3]);
  },
  lb_gl_uniform_int: function (id, program, name, length, value) {
    var entry = LBG.get(id), location = entry && LBG.uniform(entry, program, name, length);
    if (location) entry.gl.uniform1i(location, value);
  },
  lb_gl_bind_texture: function (id, unit, texture) {
    var entry = LBG.get(id);
    if (!entry) return;
    var t = texture ? LBG.object(entry, texture) : null, gl = entry.gl;
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, t && t.texture ? t.texture : null);
  },
  lb_gl_draw_strip: function (id, first, count) {
    var entry = LBG.get(id);
    if (entry) entry.gl.drawArrays(entry.gl.TRIANGLE_STRIP, first, count);
  },
  lb_gl_read_pixels: function (id, x, y, w, h) {
    var entry = LBG.get(id);
    if (!entry || entry.gl.isContextLost() || w <= 0 || h <= 0) return 0;
    var bytes = new Uint8Array(w * h * 4);
    entry.gl.readPixels(x, y, w, h, entry.gl.RGBA, entry.gl.UNSIGNED_BYTE, bytes);
    return LB.bytesOut(bytes);
  },
  lb_gl_force: function (id, lose) {
    var entry = LBG.get(id);
    if (!entry || !entry.loseExtension) return 0;
    if (lose) entry.loseExtension.loseContext(); else entry.loseExtension.restoreContext();
    return 1;
  },

  // --- 2D ---
  lb_c2d_create__deps: ['$LBG'],
  lb_c2d_create: function (canvas) {
    var node = LB.nodeOf(canvas), ctx = null;
    try { ctx = node && node.getContext ? node.getContext('2d') : null; } catch (e) { ctx = null; }
    if (!ctx) return 0;
    var id = LBG.next++;
    LBG.contexts.set(id, { ctx: ctx, canvas: node });
    return id;
  },
  lb_c2d_destroy: function (id) { LBG.contexts.delete(id >>> 0); },
  lb_c2d_clear: function (id) {
    var entry = LBG.get(id);
    if (!entry) return;
    entry.ctx.save();
    entry.ctx.setTransform(1, 0, 0, 1, 0, 0);
    entry.ctx.clearRect(0, 0, entry.canvas.width, entry.canvas.height);
    entry.ctx.restore();
  },
  lb_c2d_transform: function (id, a, b, c, d, e, f) {
    var entry = LBG.get(id);
    if (entry) entry.ctx.setTransform(a, b, c, d, e, f);
  },
  lb_c2d_compositing: function (id, op, length) {
    var entry = LBG.get(id);
    if (entry) entry.ctx.globalCompositeOperation = LB.str(op, length);
  },
  lb_c2d_fill_rect: function (id, x, y, w, h, colour, length) {
    var entry = LBG.get(id);
    if (!entry) return;
    entry.ctx.fillStyle = LB.str(colour, length);
    entry.ctx.fillRect(x, y, w, h);
  },
  lb_c2d_draw: function (id, source, x, y, w, h) {
    var entry = LBG.get(id), node = LB.nodeOf(source);
    if (!entry || !node) return;
    try { entry.ctx.drawImage(node, x, y, w, h); } catch (e) {}
  },
  lb_c2d_draw_part: function (id, source, sx, sy, sw, sh, dx, dy, dw, dh) {
    var entry = LBG.get(id), node = LB.nodeOf(source);
    if (!entry || !node) return;
    try { entry.ctx.drawImage(node, sx, sy, sw, sh, dx, dy, dw, dh); } catch (e) {}
  },
  lb_c2d_encode: function (id, type, length, quality) {
    var entry = LBG.get(id);
    if (!entry || typeof entry.canvas.toDataURL !== 'function') return 0;
    var wanted = LB.str(type, length);
    try {
      var address = entry.canvas.toDataURL(wanted, quality);
      // A browser that cannot write the type falls back to PNG: that is not what was asked for.
      return address.indexOf('data:' + wanted) === 0 ? LB.out(address) : 0;
    } catch (e) { return 0; }
  },
  lb_c2d_read_pixels: function (id, x, y, w, h) {
    var entry = LBG.get(id);
    if (!entry || w <= 0 || h <= 0) return 0;
    try { return LB.bytesOut(new Uint8Array(entry.ctx.getImageData(x, y, w, h).data.buffer)); } catch (e) { return 0; }
  },
};

autoAddDeps(LibraryLanternbyGraphics, '$LBG');
LibraryLanternbyGraphics.$LBG__deps = ['$LB'];
mergeInto(LibraryManager.library, LibraryLanternbyGraphics);
