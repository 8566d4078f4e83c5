'use strict';
// The two transactions every session runs, each as one database function, so that a call makes
// one round trip to the database instead of ten and holds its locks for no longer than the
// statements take: registering a device (setSDKUser) and storing a log segment (logSession).
// Each takes the same advisory locks, in the same order, as the code that ran them statement by
// statement before, so processes of both kinds may share a database while they are replaced.
// A function's name carries a version: a changed function gets a new name, and a process still
// running the one before keeps calling the old one until it is replaced.

// Locks are taken first: under READ COMMITTED every later statement of the function sees all that
// the lock's previous holder committed.
const REGISTER_DEVICE = `
CREATE OR REPLACE FUNCTION vld_register_device_v1(
  p_product text, p_client text, p_hash text, p_claimed text,
  p_new_dev text, p_device_oid text, p_user_oid text,
  p_uuid text, p_user_id text, p_locale text, p_time_zone text, p_carrier text, p_model text, p_bundle text, p_os text,
  p_session_oid text, p_token text, p_session_until timestamptz, p_renew_after timestamptz,
  p_day_key text, p_day_cap bigint,
  OUT dev_id text, OUT user_id text, OUT session_token text, OUT session_expires timestamptz, OUT session_starts double precision,
  OUT view_ver double precision, OUT screen_ver double precision, OUT custom_view_dic_json text, OUT custom_view_dic jsonb,
  OUT store_review_type text, OUT store_review_survey_id text)
LANGUAGE plpgsql AS $fn$
DECLARE
  d_oid text;
  d_user text;
  made boolean := false;
  day_count bigint;
BEGIN
  IF p_claimed IS NOT NULL THEN
    PERFORM pg_advisory_xact_lock(hashtextextended('device-claim:' || p_product || ':' || p_claimed, 0));
  END IF;
  PERFORM pg_advisory_xact_lock(hashtextextended('device-secret:' || p_product || ':' || p_hash, 0));

  SELECT "objectId" INTO d_oid FROM "Device" WHERE "productKey" = p_product AND "secretHash" = p_hash;
  IF d_oid IS NULL AND p_claimed IS NOT NULL THEN
    -- A device registered before devices had secrets takes the first secret presented with its id.
    SELECT "objectId" INTO d_oid FROM "Device"
      WHERE "productKey" = p_product AND "devId" = p_claimed AND COALESCE("secretHash", '') = '';
  END IF;

  IF d_oid IS NULL THEN
    made := true;
    dev_id := p_new_dev;
    d_user := p_user_oid;
    session_starts := 1;
    -- The device's own user, with no password: nobody signs in as a device (Parse refuses a
    -- sign-in to an account without one).
    INSERT INTO "_User" ("objectId", "createdAt", "updatedAt", "username", "devId", "productKey", "_rperm", "_wperm")
      VALUES (d_user, now(), now(), 'device:' || p_product || ':' || dev_id, dev_id, p_product, ARRAY[d_user], ARRAY[d_user]);
    INSERT INTO "Device" ("objectId", "createdAt", "updatedAt", "devId", "productKey", "clientKey",
        "uuid", "userId", "locale", "timeZone", "carrier", "deviceModel", "bundleId", "os", "lastSeen",
        "shownIntercepts", "completedPacks", "sessionStarts", "dirtyLogReports", "secretHash", "credentialUser")
      VALUES (p_device_oid, now(), now(), dev_id, p_product, p_client,
        p_uuid, p_user_id, p_locale, p_time_zone, p_carrier, p_model, p_bundle, p_os, now(),
        '[]', '[]', session_starts, 0, p_hash, d_user);
  ELSE
    -- What the device says about itself replaces what it said before; what it leaves out stays.
    UPDATE "Device" SET "uuid" = COALESCE(p_uuid, "uuid"), "userId" = COALESCE(p_user_id, "userId"),
        "locale" = COALESCE(p_locale, "locale"), "timeZone" = COALESCE(p_time_zone, "timeZone"),
        "carrier" = COALESCE(p_carrier, "carrier"), "deviceModel" = COALESCE(p_model, "deviceModel"),
        "bundleId" = COALESCE(p_bundle, "bundleId"), "os" = COALESCE(p_os, "os"), "lastSeen" = now(),
        "secretHash" = p_hash, "sessionStarts" = COALESCE("sessionStarts", 0) + 1, "updatedAt" = now()
      WHERE "objectId" = d_oid
      RETURNING "devId", "credentialUser", "sessionStarts" INTO dev_id, d_user, session_starts;
  END IF;

  IF d_user IS NULL THEN
    -- A legacy device gets its user now. Only this code makes users named "device:…", so one left
    -- without its device by an earlier failure is this device's.
    INSERT INTO "_User" ("objectId", "createdAt", "updatedAt", "username", "devId", "productKey", "_rperm", "_wperm")
      VALUES (p_user_oid, now(), now(), 'device:' || p_product || ':' || dev_id, dev_id, p_product,
        ARRAY[p_user_oid], ARRAY[p_user_oid])
      ON CONFLICT ("username") DO UPDATE SET "updatedAt" = now()
      RETURNING "objectId" INTO d_user;
    UPDATE "Device" SET "credentialUser" = d_user WHERE "objectId" = d_oid;
  END IF;

  user_id := d_user;
  SELECT "sessionToken", "expiresAt" INTO session_token, session_expires FROM "_Session"
    WHERE "user" = d_user AND "expiresAt" > p_renew_after ORDER BY "expiresAt" DESC LIMIT 1;
  IF session_token IS NULL THEN
    DELETE FROM "_Session" WHERE "user" = d_user AND "expiresAt" < now();
    INSERT INTO "_Session" ("objectId", "createdAt", "updatedAt", "user", "sessionToken", "expiresAt", "createdWith")
      VALUES (p_session_oid, now(), now(), d_user, p_token, p_session_until, '{"action": "login", "authProvider": "device"}');
    session_token := p_token;
    session_expires := p_session_until;
  END IF;

  -- Counted last, so that the product's counter row stays locked only until the commit; past the
  -- day's cap everything above is undone.
  IF made AND p_day_cap > 0 THEN
    INSERT INTO vld_quota (key, files) VALUES (p_day_key, 1)
      ON CONFLICT (key) DO UPDATE SET files = vld_quota.files + 1 RETURNING files INTO day_count;
    IF day_count > p_day_cap THEN
      RAISE EXCEPTION 'new devices quota' USING ERRCODE = 'VLD01';
    END IF;
  END IF;

  -- What the reply tells the device about its product, as it is now.
  SELECT "viewVer", "screenVer", "customViewDicJson", "customViewDic", "storeReviewType", "storeReviewSurveyId"
    INTO view_ver, screen_ver, custom_view_dic_json, custom_view_dic, store_review_type, store_review_survey_id
    FROM "Product" WHERE "productKey" = p_product;
END
$fn$`;

const INGEST_SEGMENT = `
CREATE OR REPLACE FUNCTION vld_ingest_segment_v1(
  p_product text, p_dev text, p_sid text, p_is_new boolean, p_start timestamptz, p_end timestamptz,
  p_log jsonb, p_start_ts double precision, p_end_ts double precision, p_events jsonb,
  p_session_count double precision, p_via text, p_dropped double precision,
  p_session_oid text, p_segment_oid text, p_owner text)
RETURNS text LANGUAGE plpgsql AS $fn$
DECLARE
  seg_oid text;
  seg_session text;
  sess text;
  starts double precision;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended('device:' || p_product || ':' || p_dev, 0));
  -- A device speaks through its own user only (p_owner, when the call came with a session); an
  -- erased device, erased under the same lock, stores nothing more. NULL answers the refusal.
  SELECT COALESCE("sessionStarts", 0) INTO starts FROM "Device"
    WHERE "productKey" = p_product AND "devId" = p_dev AND (p_owner IS NULL OR "credentialUser" = p_owner);
  IF NOT FOUND AND p_owner IS NOT NULL THEN
    RETURN NULL;
  END IF;

  SELECT "objectId", "sessionId" INTO seg_oid, seg_session FROM "SessionSegment"
    WHERE "productKey" = p_product AND "devId" = p_dev AND "sId" = p_sid;
  IF seg_oid IS NOT NULL THEN
    SELECT "objectId" INTO sess FROM "Session" WHERE "objectId" = seg_session;
  ELSIF NOT p_is_new THEN
    SELECT "objectId" INTO sess FROM "Session"
      WHERE "productKey" = p_product AND "devId" = p_dev AND "startedAt" <= p_start
      ORDER BY "startedAt" DESC LIMIT 1;
  END IF;

  IF sess IS NULL THEN
    sess := p_session_oid;
    INSERT INTO "Session" ("objectId", "createdAt", "updatedAt", "productKey", "devId", "startedAt", "endedAt", "segmentCount")
      VALUES (sess, now(), now(), p_product, p_dev, p_start, p_end, 1);
  ELSE
    UPDATE "Session" SET "startedAt" = LEAST("startedAt", p_start), "endedAt" = GREATEST("endedAt", p_end),
        "segmentCount" = COALESCE("segmentCount", 0) + CASE WHEN seg_oid IS NULL THEN 1 ELSE 0 END, "updatedAt" = now()
      WHERE "objectId" = sess;
  END IF;

  IF seg_oid IS NULL THEN
    INSERT INTO "SessionSegment" ("objectId", "createdAt", "updatedAt", "productKey", "devId", "sessionId", "sId", "isNew",
        "log", "startTs", "endTs", "events", "sessionCount", "via", "dropped")
      VALUES (p_segment_oid, now(), now(), p_product, p_dev, sess, p_sid, p_is_new,
        p_log, p_start_ts, p_end_ts, p_events, p_session_count, p_via, p_dropped);
  ELSE
    -- A segment sent again replaces itself.
    UPDATE "SessionSegment" SET "sessionId" = sess, "isNew" = p_is_new, "log" = p_log, "startTs" = p_start_ts,
        "endTs" = p_end_ts, "events" = p_events, "sessionCount" = COALESCE(p_session_count, "sessionCount"),
        "via" = p_via, "dropped" = p_dropped, "updatedAt" = now()
      WHERE "objectId" = seg_oid;
  END IF;

  -- The device's session count never goes below a count it has reported (a session start may
  -- raise it meanwhile, never lower it, so a count already as high needs no write).
  IF p_session_count > COALESCE(starts, 0) THEN
    UPDATE "Device" SET "sessionStarts" = p_session_count
      WHERE "productKey" = p_product AND "devId" = p_dev AND COALESCE("sessionStarts", 0) < p_session_count;
  END IF;
  RETURN sess;
END
$fn$`;

module.exports = { PROCEDURES: [REGISTER_DEVICE, INGEST_SEGMENT] };
