const s = document.getElementById('status');
if (s) s.textContent = 'in host: ' + (window.__LANTERNBY_HOST__ === true);
