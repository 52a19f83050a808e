// Files chosen in <input type="file">: the first file's type and size, and its picture decoded
// into a new <img> through an object address that is revoked whatever the outcome.
var LibraryLanternbyFiles = {
  $LBFiles: {
    first: function (input) {
      var node = LB.nodeOf(input);
      return node && node.files && node.files.length ? node.files[0] : null;
    },
  },
  lb_files_size__deps: ['$LBFiles'],
  lb_files_size: function (input) {
    var file = LBFiles.first(input);
    return file ? file.size : -1;
  },
  lb_files_type__deps: ['$LBFiles', '$LB'],
  lb_files_type: function (input) {
    var file = LBFiles.first(input);
    return LB.out(file ? file.type || '' : '');
  },
  // Completes with the new image's handle as status (0 on failure) and width * 65536 + height.
  lb_files_open_image__deps: ['$LBFiles', '$LB'],
  lb_files_open_image: function (input, completion) {
    var file = LBFiles.first(input);
    if (!file) { setTimeout(function () { LB.fire(completion, 0, 0, 'no file', null); }, 0); return; }
    var address = null;
    try { address = URL.createObjectURL(file); } catch (e) {
      setTimeout(function () { LB.fire(completion, 0, 0, LB.errorText(e), null); }, 0);
      return;
    }
    var image = new Image();
    var settle = function (ok, reason) {
      if (address) { URL.revokeObjectURL(address); address = null; }
      if (!ok || !image.naturalWidth || !image.naturalHeight) { LB.fire(completion, 0, 0, reason || 'not a picture', null); return; }
      var id = LB.track(image);
      LB.fire(completion, id, Math.min(image.naturalWidth, 65535) * 65536 + Math.min(image.naturalHeight, 65535), null, null);
    };
    image.onload = function () {
      if (typeof image.decode === 'function') image.decode().then(function () { settle(true); }, function (e) { settle(false, LB.errorText(e)); });
      else settle(true);
    };
    image.onerror = function () { settle(false, 'decode failed'); };
    image.src = address;
  },
};

autoAddDeps(LibraryLanternbyFiles, '$LBFiles');
LibraryLanternbyFiles.$LBFiles__deps = ['$LB'];
mergeInto(LibraryManager.library, LibraryLanternbyFiles);
