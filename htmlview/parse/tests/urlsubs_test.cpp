#include "htmlview/parse/urlsubs.h"

#include <gtest/gtest.h>

#include <limits>

using namespace htmlview;

namespace {

struct TextCase {
  const char* scenario;
  std::string input;
  std::string expected;
};

TEST(UrlBase, KeepsUpToLastSlashAfterHost) {
  const TextCase cases[] = {
      {"scheme and host without a path get a slash", "http://host", "http://host/"},
      {"host with a bare slash", "http://host/", "http://host/"},
      {"path and query: the query goes", "http://host/a/b.html?x=1/2", "http://host/a/"},
      {"query on a host without path", "http://host?q=a/b", "http://host/"},
      {"blanks around are trimmed", "  http://host/a/index.html \r\n", "http://host/a/"},
      {"file URL", "file:///C:/docs/page.html", "file:///C:/docs/"},
      {"relative path", "dir/sub/page.html", "dir/sub/"},
      {"bare file name", "page.html", "page.html/"},
      {"empty", "", "/"},
      {"UTF-8 file name", "http://host/d/caf\xC3\xA9.html", "http://host/d/"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(UrlBase(c.input), c.expected) << c.scenario;
}

struct CombineCase {
  const char* scenario;
  std::string base, rel, expected;
};

TEST(CombineUrl, JoinsAndFolds) {
  const CombineCase cases[] = {
      {"plain relative name", "http://host/a/b/", "c.html", "http://host/a/b/c.html"},
      {"../ drops the last folder", "http://host/a/b/", "../c.html", "http://host/a/c.html"},
      {"./ stays in the base's folder", "http://host/a/b/", "./c.html", "http://host/a/b/c.html"},
      {"one leading / replaces the whole path", "http://host/a/b/", "/x/y.html",
       "http://host/x/y.html"},
      {"base without trailing slash gets one", "http://host/a/b", "c.html",
       "http://host/a/b/c.html"},
      {"host-only base", "http://host", "c.html", "http://host/c.html"},
      {"host-only base, rooted reference", "http://host", "/c.html", "http://host/c.html"},
      {"climbing above the host stops at the host", "http://host/a/", "../../c",
       "http://host/c"},
      {"../ directly after the host", "http://host/", "../c", "http://host/c"},
      {"rooted reference that climbs", "http://host/a/b/", "/../x", "http://host/x"},
      {"mixed steps", "http://host/a/b/", "c/./d/../e.html", "http://host/a/b/c/e.html"},
      {"repeated ./", "http://host/a/", "././c", "http://host/a/c"},
      {"empty segment before ../", "http://host/a//", "../c", "http://host/a/c"},
      {"network-path reference keeps the protocol", "https://host/a/b/", "//cdn/x.png",
       "https://cdn/x.png"},
      {"network-path reference on a file base", "file:///C:/docs/html/", "//server/share/x",
       "file://///server/share/x"},
      {"file base: host part ends after the drive", "file:///C:/docs/html/", "/img/x.png",
       "file:///C:/img/x.png"},
      {"file base with ../", "file:///C:/docs/html/", "../x.png", "file:///C:/docs/x.png"},
      {"file base ../ cannot climb above the drive", "file:///C:/docs/", "../../x.png",
       "file:///C:/x.png"},
      {"both trimmed", "  http://host/a/ ", "\tb.html  ", "http://host/a/b.html"},
      {"empty reference gives the base folder", "http://host/a/b", "", "http://host/a/b/"},
      {"base without scheme: first / ends the host part", "docs/", "../x", "docs/x"},
      {"empty base", "", "x.html", "/x.html"},
      {"UTF-8 names pass through", "http://host/caf\xC3\xA9/", "\xC3\xBC.png ",
       "http://host/caf\xC3\xA9/\xC3\xBC.png"},
  };
  for (const CombineCase& c : cases) EXPECT_EQ(CombineUrl(c.base, c.rel), c.expected) << c.scenario;
}

TEST(IsAbsoluteUrl, SchemeBeforeFirstSlashOrMailto) {
  const std::pair<std::string, bool> cases[] = {
      {"http://host/x", true},
      {"HTTP://host", true},
      {"ftp://host", true},
      {"file:///C:/x.html", true},
      {"dir/http://x", false},  // "://" after the first "/"
      {"/x://y", false},
      {"x.html", false},
      {"x.html?u=http://y", false},  // only the part before "?" counts
      {"mailto:joe@example.com", true},
      {"MailTo:joe@example.com", true},
      {"see mailto:joe", true},  // anywhere in the text
      {"x.html?mailto:y", false},
      {"mailto", false},
      {"", false},
  };
  for (const auto& [url, absolute] : cases) EXPECT_EQ(IsAbsoluteUrl(url), absolute) << url;
}

TEST(GetProtocol, LowerCased) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP://Host/x", "http"}, {"ftp://h?x=y://z", "ftp"}, {"MAILTO:joe@x", "mailto"},
      {"/x.html", "http"},       {"Http:page", "http"},      {"x.html", ""},
      {"?a://b", ""},            {"", ""},
  };
  for (const auto& [url, proto] : cases) EXPECT_EQ(GetProtocol(url), proto) << url;
}

TEST(PosX, NthOccurrence) {
  struct Case {
    std::string sub, s;
    int n, expected;
  };
  const Case cases[] = {
      {"/", "a/b/c", -1, 4}, {"/", "a/b/c", -2, 2}, {"/", "a/b/c", -3, 0},
      {"/", "a/b/c", 1, 2},  {"/", "a/b/c", 2, 4},  {"/", "a/b/c", 3, 0},
      {"/", "a/b/c", 0, 0},  {"/", "abc", -1, 0},   {"/", "", -1, 0},
      {"aa", "aaa", -1, 2},  {"aa", "aaa", -2, 1},  {"aa", "aaa", 2, 2},
      {"", "abc", 1, 0},     {"abcd", "abc", -1, 0}, {"abc", "abc", -1, 1},
      {"/", "a/b", std::numeric_limits<int>::min(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PosX(c.sub, c.s, c.n), c.expected) << c.sub << " in " << c.s << " n=" << c.n;
}

struct SplitCase {
  const char* scenario;
  std::string url;
  UrlParts expected;
};

TEST(SplitUrl, Parts) {
  const SplitCase cases[] = {
      {"all six parts", "http://joe:secret@www.example.com:8080/dir/page.html",
       {"http", "joe", "secret", "www.example.com", "8080", "/dir/page.html"}},
      {"host only", "http://www.example.com", {"http", "", "", "www.example.com", "", ""}},
      {"user without password", "ftp://user@host/x", {"ftp", "user", "", "host", "", "/x"}},
      {"port without path", "http://host:80", {"http", "", "", "host", "80", ""}},
      {"colon in user part is no port", "http://a:b@host", {"http", "a", "b", "host", "", ""}},
      {"empty user", "http://@host/", {"http", "", "", "host", "", "/"}},
      {"empty port", "http://host:/x", {"http", "", "", "host", "", "/x"}},
      {"protocol keeps its case", "HTTP://Host/", {"HTTP", "", "", "Host", "", "/"}},
      {"file URL has an empty host", "file:///C:/x.html", {"file", "", "", "", "", "/C:/x.html"}},
      {"mailto", "mailto:joe@example.com", {"mailto", "joe", "", "example.com", "", ""}},
      {"mailto in any case", "MailTo:joe@example.com", {"mailto", "joe", "", "example.com", "", ""}},
      {"rooted path", "/dir/page.html", {"http", "", "", "", "", "/dir/page.html"}},
      {"root", "/", {"http", "", "", "", "", "/"}},
      {"network-path reference", "//host/x", {"http", "", "", "host", "", "/x"}},
      {"http: with a bare path", "http:page.html", {"http", "", "", "", "", "page.html"}},
      {"http: with a rooted path", "http:/dir/x", {"http", "", "", "", "", "/dir/x"}},
      {"no scheme: host and path", "www.example.com/x", {"", "", "", "www.example.com", "", "/x"}},
      {"no scheme, no slash", "page.html", {"", "", "", "page.html", "", ""}},
      {"empty", "", {"", "", "", "", "", ""}},
  };
  for (const SplitCase& c : cases) {
    const UrlParts p = SplitUrl(c.url);
    SCOPED_TRACE(c.scenario);
    EXPECT_EQ(p.proto, c.expected.proto);
    EXPECT_EQ(p.user, c.expected.user);
    EXPECT_EQ(p.password, c.expected.password);
    EXPECT_EQ(p.host, c.expected.host);
    EXPECT_EQ(p.port, c.expected.port);
    EXPECT_EQ(p.path, c.expected.path);
  }
}

}  // namespace
