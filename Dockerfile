# Waygate on Debian 12 in two stages. The build stage runs the README's commands
# (scripts/install-deps, then the Makefile's Release build of the target waygate); the final image
# holds the binary, its runtime libraries and nothing else.
#
#   docker build -t waygate .
#   docker run --rm -p 9999:9999 waygate                   # flags follow: ... waygate -proxy URL
FROM debian:bookworm-slim AS build
WORKDIR /src
# As root, install-deps calls apt-get itself; it installs make, cmake, g++ and the -dev packages.
COPY scripts/install-deps scripts/install-deps
RUN scripts/install-deps && rm -rf /var/lib/apt/lists/*
COPY . .
# `make build`: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYGATE_TESTS=OFF
# and cmake --build build/release --target waygate.
RUN make build && strip build/release/waygate

FROM debian:bookworm-slim
# The shared libraries the binary links, CA certificates
# for outbound TLS, tini to stand as PID 1 (it passes SIGTERM on to the service, which then stops
# in order, and reaps), and curl for the health check. Give `docker stop` the time the service may
# take to stop: docker stop -t 20.
RUN apt-get update \
  && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    libssl3 libc-ares2 libgumbo1 libre2-9 libfmt9 libboost-url1.81.0 zlib1g libbrotli1 libzstd1 \
    libhiredis0.14 libmimalloc2.0 \
    ca-certificates tini curl \
  && rm -rf /var/lib/apt/lists/* \
  && useradd --system --uid 10001 --user-group --no-create-home --shell /usr/sbin/nologin waygate
COPY --from=build /src/build/release/waygate /usr/local/bin/waygate

USER 10001:10001
ENV WAYGATE_MODE=release
EXPOSE 9999
HEALTHCHECK --interval=30s --timeout=3s --start-period=5s --retries=3 \
  CMD curl -fsS --max-time 2 -o /dev/null http://127.0.0.1:9999/md5/ || exit 1
ENTRYPOINT ["/usr/bin/tini", "--", "/usr/local/bin/waygate"]
