#pragma once

// Asio uses std::exchange without including its header, so every unit includes this before any header of Asio's.
// clang-format off
#include <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
// clang-format on
