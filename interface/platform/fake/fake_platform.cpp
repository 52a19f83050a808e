/*
 * Builds the fakes around one shared loop and DOM; m_platform is declared last, so the fakes exist
 * before they are bundled.
 */
#include "fake_platform.h"

namespace lanternby {

FakePlatform::FakePlatform(std::shared_ptr<FakeIndexedDb> indexedDb)
    : dom(&loop),
      http(loop),
      sockets(loop),
      host(loop),
      keys(loop, std::move(indexedDb)),
      page(dom),
      user(dom, loop),
      media(dom, loop),
      m_platform{loop, loop, storage, dom, http, sockets, host, keys, page, intl, random, media, graphics, video, files} {}

}  // namespace lanternby
