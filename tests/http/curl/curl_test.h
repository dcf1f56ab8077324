#pragma once

#include "support/http_client_fixture.h"

namespace wirehub::test {

class CurlTest : public HttpClientTest {
protected:
    CurlTest() : HttpClientTest(HttpStack::kCurl) {}
};

}  // namespace wirehub::test
