/*
 * Holds the HTML page on which a visitor types a target address and is sent on to the proxy path.
 * Styles and script are inline, while the icon and the background picture are loaded from other
 * hosts. On submit, the script trims the input, encodes it and navigates to the result, so the
 * form itself is never posted.
 */
#include "proxy/entry_page.hpp"

namespace waygate::proxy {

// The raw string ends at the first closing parenthesis followed by html and a double quote, so the
// page must not contain that sequence. Input of spaces alone satisfies "required"; the script
// therefore empties the field before reportValidity, which then shows the browser's own message.
// encodeURIComponent keeps the target's "?" and "#" inside the path: "a/b?c=1" becomes
// "a%2Fb%3Fc%3D1". The script hard-codes "/api/proxy/", so it must change along with that route.
// The gradient lies beneath the picture and shows when the picture does not load.
constexpr std::string_view kEntryPageHtml = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Waygate</title>
<link rel="icon" href="https://cdn.jsdelivr.net/gh/twitter/twemoji@14.0.2/assets/72x72/1f310.png">
<style>
html, body { height: 100%; margin: 0; }
body {
  font: 16px/1.5 system-ui, -apple-system, "Segoe UI", "PingFang SC", "Microsoft YaHei", sans-serif;
  color: #1f2933;
}
.background {
  box-sizing: border-box;
  min-height: 100%;
  padding: 1rem;
  display: flex;
  align-items: center;
  justify-content: center;
  background-color: #1d3557;
  background-image: url("https://bing.biturl.top/?resolution=1920&format=image&index=0&mkt=zh-CN"),
    linear-gradient(135deg, #1d3557, #457b9d);
  background-position: center;
  background-size: cover;
  background-repeat: no-repeat;
}
.card {
  box-sizing: border-box;
  width: 100%;
  max-width: 34rem;
  padding: 1.5rem;
  border-radius: 12px;
  background: rgba(255, 255, 255, 0.8);
  box-shadow: 0 8px 24px rgba(0, 0, 0, 0.25);
}
h1 { margin: 0 0 1rem; font-size: 1.5rem; text-align: center; }
form { display: flex; flex-wrap: wrap; gap: 0.5rem; }
input, button { font: inherit; padding: 0.625rem 0.875rem; border-radius: 8px; }
input {
  flex: 1 1 14rem; min-width: 0; border: 1px solid #616e7c; background: #fff; color: inherit;
}
button { flex: 0 0 auto; border: 0; background: #1a56db; color: #fff; cursor: pointer; }
button:hover { background: #1e429f; }
input:focus-visible, button:focus-visible { outline: 3px solid #0b1f4d; outline-offset: 2px; }
.visually-hidden {
  position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; border: 0;
  overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap;
}
@media (max-width: 30rem) { button { flex-basis: 100%; } }
</style>
</head>
<body>
<main class="background">
<div class="card">
<h1>Waygate</h1>
<form id="urlForm">
<label class="visually-hidden" for="targetUrl">目标地址</label>
<input type="text" id="targetUrl" name="targetUrl" placeholder="在此输入目标地址" required
 autofocus autocomplete="url" inputmode="url" autocapitalize="off" spellcheck="false">
<button type="submit">跳转</button>
</form>
<noscript><p>此页面需要启用 JavaScript。</p></noscript>
</div>
</main>
<script>
document.getElementById("urlForm").addEventListener("submit", function (event) {
  event.preventDefault();
  var input = document.getElementById("targetUrl");
  var target = input.value.trim();
  if (!target) {
    input.value = "";
    this.reportValidity();
    return;
  }
  window.location.href = "/api/proxy/" + encodeURIComponent(target);
});
</script>
</body>
</html>
)html";

}  // namespace waygate::proxy
