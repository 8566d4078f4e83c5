#pragma once

class FakeParseServer;

namespace vld::test {

/** Points the survey transport (survey packs, uploads, recordings, the forum) at `server`. */
void useAsSurveyServer(const FakeParseServer &server);

} // namespace vld::test
