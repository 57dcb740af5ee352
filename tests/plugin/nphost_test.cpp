// The main job end to end: the host loads the plug-in, calls it as a page
// would and unloads it, with no browser memory left behind.
#include <string>

#include "support/test_support.h"

namespace {

TEST(NpHost, ShowsWhatAPageGets) {
  int status = -1;
  const std::string out =
      ovtest::RunCommand(ovtest::ChildCommand(OV_NPHOST_PATH) + " " + OV_PLUGIN_PATH + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  for (const char* line : {"MIME description: application/x-qen-mac_api:*:Basic plugin",
                           "Name: qen_npapi   Description: qen_npapi",
                           "NP_Initialize: 0 (plug-in table size 120, version 22)",
                           "NPP_New(application/x-qen-mac_api): 0", "NPP_Destroy: 0",
                           "NP_Shutdown: 0",
                           "Unloaded. Browser memory still held: 0 blocks, 0 objects"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_NE(out.find("GetAllMacinfo()  -> \""), std::string::npos) << out;
  int installed = -1;
  ovtest::RunCommand("dpkg -s qen.detector >/dev/null 2>&1", &installed);
  if (installed != 0) {
    EXPECT_NE(out.find("GetEVersion()    -> 1021 (number)"), std::string::npos) << out;
    EXPECT_NE(out.find("errorNum = 1021 (number)"), std::string::npos) << out;
  }
}

}  // namespace
