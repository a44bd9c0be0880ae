// Heavy headers that most translation units include; compiled once per build.
#pragma once
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>
