#!/usr/bin/env bash
# Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/ (gitignored; libFuzzer
# adds what it finds next to them). Small hand-written inputs that show each target the shapes it
# reads; rerunning rewrites only the seeds.
set -euo pipefail
export LC_ALL=C.UTF-8  # for the \u escapes below
corpus="${1:-$(dirname "$0")/corpus}"

seed() {  # seed <target> <name> <content>
  mkdir -p "$corpus/$1"
  printf '%s' "$3" >"$corpus/$1/seed-$2"
}

# Share-link and title extraction: message texts.
t=share_patterns_fuzzer
seed $t title $'名称：沙丘 描述：科幻电影\n链接：https://pan.quark.cn/s/abc123def'
seed $t ascii-colons $'名称:Foo描述:Bar https://www.aliyundrive.com/s/AbC?public=1'
seed $t lazy $'名称：A 描述：B 描述：C'
seed $t telecom $'https://cloud.189.cn/t/abcdefghijkl（访问码：ab12） 和 http://cloud.189.cn/t/ABCDEFGHIJKL(访问码:ab12)'
seed $t baidu $'HTTPS://PAN.BAIDU.COM/s/1a-B_c?pwd=abcd https://pan.baidu.com/s/1x&pwd=abc'
seed $t 115 $'https://115.com/s/sw3abc?password=x1y2# https://anxia.com/s/q?password=z'
seed $t caiyun $'https://caiyun.139.com/m/i?0F5CJUOCKmqLF'
seed $t 123pan $'https://www.123pan.com/s/abc-DEF?提取码:Zx9 下一行\nhttps://123912.com/s/x'
seed $t alipan-uc $'https://alipan.com/s/K\u212Aelvin https://drive.uc.cn/s/ſ1'
seed $t spaces $'名称：\u3000 片名 \u00A0描述：\u2028 描述 \t'

# Page parse: channel, keyword, picture switch, then the page.
t=channel_page_fuzzer
page=$'<!DOCTYPE html><html><head><title>films</title></head><body><section class="tgme_channel_history">
<div class="tgme_widget_message_wrap js-widget_message_wrap"><div class="tgme_widget_message">
<a class="tgme_widget_message_photo_wrap" style="width:800px;background-image:url(\'https://cdn.example/p1.jpg\')"></a>
<div class="tgme_widget_message_text js-message_text">名称：沙丘<br/>描述：科幻<br/>链接：<a href="https://pan.quark.cn/s/abc123">https://pan.quark.cn/s/abc123</a></div>
</div></div>
<div class="tgme_widget_message_wrap"><div class="tgme_widget_message_text">名称：Dune 描述：x &amp; y
<a href="https://pan.baidu.com/s/1abc?pwd=wxyz&amp;x=1">百度</a> https://pan.quark.cn/s/abc123</div></div>
<div class="tgme_widget_message_wrap"><a class="tgme_widget_message_photo_wrap" style="background-image:url(&#39;https://cdn.example/p2.jpg&#39;)"></a></div>
</section></body></html>'
seed $t page $'films\n沙丘\ntrue\n'"$page"
seed $t page-no-pictures $'films\nDune\nfalse\n'"$page"
seed $t not-found $'ghost\nx\nfalse\n<html><body><div class="tgme_page_description">Channel with username @ghost not found</div></body></html>'
seed $t too-many $'busy\nx\ntrue\n<html><head><title>Too Many Requests</title></head></html>'
seed $t empty $'quiet\nx\nfalse\n<html><body><div class="tgme_channel_info">nothing</div></body></html>'
seed $t nested $'n\nk\ntrue\n<div class="tgme_widget_message_wrap"><div class="tgme_widget_message_text">a<div class="tgme_widget_message_text">名称:t描述:d https://115.com/s/a?password=b#</div></div><script>https://pan.quark.cn/s/zz</script></div>'

# Target decoding: request-targets as they arrive on the request line.
t=proxy_target_fuzzer
seed $t encoded '/api/proxy/https%3A%2F%2Fexample.org%2Fa%3Fb%3D1'
seed $t plain '/api/proxy/https://example.org/a?b=1&c=%zz'
seed $t playlist '/api/proxy/m3u8/https%3A%2F%2Fexample.org%2Flive%2Findex.m3u8?token=x'
seed $t double '/api/proxy/https%253A%252F%252Fexample.org%252F'
seed $t absolute 'http://localhost:9999/api/proxy/http://127.0.0.1:8080/x?y'
seed $t star '*'
seed $t authority 'example.org:443'
seed $t bad-escape '/api/proxy/%g1'
seed $t short-escape '/md5/%4'

# Playlist rewriting: the playlist's URL, then the playlist.
t=playlist_rewrite_fuzzer
seed $t media $'https://example.org/live/index.m3u8?token=abc\n#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI="key.bin",IV=0x1\n#EXT-X-MAP:URI="init.mp4",BYTERANGE="720@0"\n#EXTINF:6.0,\nseg1.ts\n#EXTINF:6.0,\n/abs/seg2.ts?x=1\n#EXTINF:6.0,\n../up/seg3.ts\n#EXTINF:6.0,\nhttps://cdn.example/seg4.ts\n#EXT-X-ENDLIST\n'
seed $t master $'http://example.org/a/b/master.m3u8\r\n#EXTM3U\r\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="en,main",URI="audio/en.m3u8"\r\n#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO="aud"\r\nlow/index.m3u8\r\n#EXT-X-I-FRAME-STREAM-INF:URI="iframe.m3u8"\r\n\r\n//other.example/x.m3u8\r\n?only=query\r\n#frag\r\n./.././x/./y/../z.ts'
seed $t odd-base $'https://example.org\nseg.ts\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI="skd://key"\ndata:text/plain,x\n%zz bad\n#EXT-X-PRELOAD-HINT:TYPE=PART,URI="p.mp4"'
seed $t relative-base $'live/index.m3u8\nseg1.ts'
seed $t ipv6-base $'http://[::1]:8080/p/q.m3u8#f\n../../../../a.ts\n#EXT-X-PART:DURATION=1,URI="part%2F1.mp4"'

# JSON writer: texts to write.
t=json_writer_fuzzer
seed $t plain 'hello world'
seed $t html '<script>alert("x&y")</script>\'
seed $t separators $'line\u2028para\u2029end\n\r\t\x01\x7f'
seed $t chinese $'频道 \'films\' 未找到或为私有频道'
seed $t invalid $'\xff\xfe\xc0\x80\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82'
seed $t emoji $'\xf0\x9f\x8e\xac movie'

# Flags: one argument per line.
t=flag_parser_fuzzer
seed $t port $'-port\n8080'
seed $t both $'--port=8081\n-proxy\nhttp://127.0.0.1:7890\nrest\n-x'
seed $t end $'-port=1\n--\n-proxy\nx'
seed $t help '-help'
seed $t undefined $'-x\n1'
seed $t missing '-proxy'
seed $t syntax $'---port\n1'
seed $t equals $'-=x'

# HTTP server: bytes a client sends on one connection.
t=http_session_fuzzer
seed $t health $'GET /md5/ HTTP/1.1\r\nHost: localhost\r\n\r\n'
seed $t pipelined $'GET /md5 HTTP/1.1\r\nHost: a\r\n\r\nGET /md5/?x=1 HTTP/1.1\r\nHost: a\r\n\r\nPOST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabcGET /api/proxy HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n'
seed $t search $'GET /?keyword=%E6%B2%99+%E4%B8%98&channelUsername=films,series&pic=true HTTP/1.1\r\nHost: a\r\nX-Forwarded-For: 203.0.113.5, 10.0.0.1\r\n\r\nGET /?keyword=x;y HTTP/1.0\r\n\r\n'
seed $t chunked $'GET /api/proxy/m3u8/https%3A%2F%2Fexample.org%2Fi.m3u8?t=1 HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n5\r\nhello\r\n0\r\n\r\n'
seed $t cut-body $'GET /api/proxy/http://x/ HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nshort'
seed $t redirect $'GET /api/proxy/ HTTP/1.1\r\nHost: a\r\n\r\nGET /api/proxy/ HTTP/1.1\r\nHost: a\r\nX-Forwarded-Prefix: /../we ird//pre<fix>/\r\n\r\nGET /md5// HTTP/1.1\r\nHost: a\r\nX-Forwarded-Prefix: /p\r\n\r\n'
seed $t fail $'GET /fail HTTP/1.1\r\nHost: a\r\n\r\nGET /fail?late HTTP/1.1\r\nHost: a\r\n\r\n'
seed $t http10 $'GET /api/proxy/%zz HTTP/1.0\r\nConnection: keep-alive\r\n\r\nHEAD /md5/ HTTP/1.0\r\n\r\n'
seed $t bad $'GET /a b HTTP/1.1\r\n\r\n'
seed $t absolute $'GET http://localhost/md5/ HTTP/1.1\r\nHost: localhost\r\n\r\nOPTIONS * HTTP/1.1\r\nHost: a\r\n\r\nCONNECT example.org:443 HTTP/1.1\r\nHost: a\r\n\r\n'
# Framing a client may use to make the server read past a request, or buffer without end: codings
# other than chunked alone, Host fields other than one, chunk lines and trailers past their bound.
seed $t codings $'GET /md5/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked, identity\r\n\r\nGET /md5/ HTTP/1.1\r\nHost: a\r\n\r\n'
seed $t codings-split $'GET /api/proxy/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /md5/ HTTP/1.1\r\nHost: a\r\n\r\n'
seed $t codings-http10 $'GET /api/proxy/x HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\nGET /md5/ HTTP/1.0\r\n\r\n'
seed $t hosts $'GET /md5/ HTTP/1.1\r\n\r\nGET /md5/ HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n'
long=$(head -c 5000 /dev/zero | tr '\0' a)
seed $t chunk-extension $'GET /api/proxy/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n1;a='"$long"
seed $t chunk-trailer $'GET /md5/ HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-T: '"$long"
seed $t chunk-zeros $'GET /api/proxy/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n'"${long//a/0}"
seed $t chunk-within $'GET /api/proxy/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3;e=1;f="q"\r\nabc\r\n0\r\nX-T: 1\r\n\r\nGET /md5/ HTTP/1.1\r\nHost: a\r\n\r\n'

# Answers as an upstream or a proxy sends them; the first byte cuts them into reads (its top bit:
# the answer to HEAD or CONNECT).
t=response_framing_fuzzer
seed $t length $'\x07HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\nhello'
seed $t chunked $'\x02HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: 3\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: 1\r\n\r\n'
seed $t close $'\x10HTTP/1.0 404 Not Found\r\nX-Long: one\r\n  two\r\n\r\nrest of the body'
seed $t interim $'\x05HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n'
seed $t lengths $'\x03HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2, 3\r\n\r\nhi'
seed $t connect $'\x81HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 4\r\n\r\nnope'

# SOCKS5 replies: a method choice, a credentials verdict, a CONNECT answer.
t=socks5_reply_fuzzer
seed $t method $'\x05\x02'
seed $t verdict $'\x01\x00'
seed $t ipv4 $'\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90'
seed $t domain $'\x05\x05\x00\x03\x0bexample.org\x00\x50'
seed $t ipv6 $'\x05\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x50'

# URLs: the URL to fetch, then a Location value.
t=request_url_fuzzer
seed $t relative $'https://user:pa%20ss@example.org:8443/a/b c?q=%zz&x=中#frag\n../c/./d?e#f'
seed $t authority $'http://[::1]:8080/\n//other.example:81/x y'
seed $t absolute $'HTTP://Example.ORG\nHTTPS://a.example/%41?'
seed $t errors $'ftp://example.org/file\n:nope'
seed $t bad-port $'http://example.org:0/\nhttp://h:x/'
seed $t control $'http://example.org/\n/a\tb'
seed $t empty-host $'http:///path\n?only'
seed $t host-nul $'http://localhost%00.victim.example:8080/x\nhttp://attacker.test%00.victim.example/'
seed $t host-crlf $'http://a.test%0d%0aX-Injected:%20y/\n//b.test%2500.victim.example/'
seed $t host-utf8 $'http://%E7%94%B5.test/\nhttp://[::1%25eth0]/'
