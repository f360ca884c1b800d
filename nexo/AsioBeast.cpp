// Asio, its TLS layer and Beast, compiled once for the room service's programs and the room client.
// Every file that uses them is built with BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION (nexo_asio's usage requirements), so it instantiates the templates
// it needs and leaves the libraries' ordinary functions to this file.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
