'use strict';
// Survey content and answers, uploads, recordings and signed file links.
const test = require('node:test');
const assert = require('node:assert/strict');
const { report, call, callError, newDevice, JPEG, MP4, TEST_PRODUCT } = require('./helpers');


async function packOf(base, packType, target = null) {
  const { availableSurveys } = await call('getMyTasks', base);
  return availableSurveys.find((p) => p.packType === packType && (p.promtView.iOS || null) === target);
}

const byText = (reply, text) => reply.questions.find((q) => q.text === text);

test('a full survey pack: sections in the reply shape, branching chosen by the device, completion', async () => {
  const { base, devId } = await newDevice();
  const pack = await packOf(base, 'survey');
  const first = await call('getFullSurveySections', { ...base, packId: pack.objectId });
  assert.equal(first.section.title, 'About you');
  assert.ok(Array.isArray(first.assets) && Array.isArray(first.ABTestingAsset));
  // Every layout entry resolves among the reply's questions and assets.
  const ids = new Set([...first.questions, ...first.assets].map((o) => o.objectId));
  for (const entry of first.section.sectionLayout) assert.ok(ids.has(entry.question || entry.item), JSON.stringify(entry));
  for (const q of first.questions) assert.equal(q.className, 'SurveyQuestions');
  for (const a of first.assets) assert.ok(!a.className.endsWith('Questions'));
  const frequency = byText(first, 'How often do you shop with us?');
  // Branch rules keep their document order and point at sections of this pack.
  assert.deepEqual(Object.keys(frequency.sectionSequence), ['Daily', 'Weekly', 'Monthly', 'Rarely']);
  const toS3 = frequency.sectionSequence.Monthly;

  const s3 = await call('surveySectionCompletion', {
    ...base, packId: pack.objectId, packType: 'survey', device: 'ios', sectionId: first.section.objectId,
    answers: { [frequency.objectId]: ['Monthly'] }, sectionAnswerDuration: 12, nextSectionId: toS3,
  });
  assert.equal(s3.section.objectId, toS3);
  assert.equal(s3.section.title, 'Tell us more');
  assert.match(s3.section.attachedVideoURL, /^http:\/\/127\.0\.0\.1:\d+\/public\/demo-video\.mp4$/);
  const s4 = await call('surveySectionCompletion', {
    ...base, packId: pack.objectId, sectionId: s3.section.objectId, answers: {}, nextSectionId: s3.section.nextSectionId,
  });
  assert.equal(s4.section.title, 'In your own voice');
  assert.equal(s4.section.nextSectionId, 'FINISH');
  const voice = byText(s4, 'Tell us about your last order.');
  // No next section named: the pack ends and is no longer offered to this device.
  const end = await call('surveySectionCompletion', {
    ...base, packId: pack.objectId, sectionId: s4.section.objectId, answers: { [voice.objectId]: ['(Transcription) hi', 'abc', 3] },
  });
  assert.deepEqual(end, { completed: pack.objectId });
  assert.ok(!(await call('getMyTasks', base)).availableSurveys.some((p) => p.objectId === pack.objectId));

  const text = report();
  assert.match(text, new RegExp(`^answer devId=${devId} pack=${pack.objectId} section=${first.section.objectId} channel=full question=${frequency.objectId} value=\\["Monthly"\\]$`, 'm'));
  assert.match(text, new RegExp(`^answer devId=${devId} pack=${pack.objectId} section=${s4.section.objectId} channel=full question=${voice.objectId} value=\\["\\(Transcription\\) hi","abc",3\\]$`, 'm'));
});

test('an interrupted pack resumes at the section asked for, of that pack only', async () => {
  const { base } = await newDevice();
  const pack = await packOf(base, 'survey');
  const other = await packOf(base, 'inapp');
  const first = await call('getFullSurveySections', { ...base, packId: pack.objectId });
  const toS3 = byText(first, 'How often do you shop with us?').sectionSequence.Monthly;
  const resumed = await call('getFullSurveySections', { ...base, packId: pack.objectId, sectionId: toS3 });
  assert.equal(resumed.section.objectId, toS3);
  assert.equal(resumed.section.title, 'Tell us more');
  assert.ok(Array.isArray(resumed.assets) && Array.isArray(resumed.ABTestingAsset));
  const otherSections = await call('getInAppSurveySections', { ...base, packId: other.objectId });
  await callError('getFullSurveySections', { ...base, packId: pack.objectId, sectionId: otherSections.sections[0].section.objectId },
    /"sectionId" is not a section of this pack/);
  await callError('getFullSurveySections', { ...base, packId: pack.objectId, sectionId: '../x' }, /sectionId/);
});

test('section answers are checked against the section and the pack', async () => {
  const { base } = await newDevice();
  const pack = await packOf(base, 'survey');
  const other = await packOf(base, 'inapp');
  const first = await call('getFullSurveySections', { ...base, packId: pack.objectId });
  const q = first.questions[0].objectId;
  const ok = { ...base, packId: pack.objectId, sectionId: first.section.objectId, answers: { [q]: ['Daily'] } };
  const otherSections = await call('getInAppSurveySections', { ...base, packId: other.objectId });
  const cases = [
    [{ ...ok, answers: undefined }, /"answers" is required/],
    [{ ...ok, answers: { [q]: 'Daily' } }, /must be an array/],
    [{ ...ok, answers: { abcdefghij: ['x'] } }, /not a question of section/],
    [{ ...ok, nextSectionId: 'abcdefghij' }, /"nextSectionId" is not a section of this pack/],
    [{ ...ok, nextSectionId: otherSections.sections[0].section.objectId }, /"nextSectionId" is not a section of this pack/],
    [{ ...ok, sectionId: otherSections.sections[0].section.objectId }, /"sectionId" is not a section of this pack/],
    [{ ...ok, packId: 'abcdefghij' }, /unknown survey pack/],
    [{ ...ok, sectionAnswerDuration: -1 }, /"sectionAnswerDuration"/],
  ];
  for (const [body, pattern] of cases) await callError('surveySectionCompletion', body, pattern);
  // A re-sent section replaces its answers instead of adding a second set.
  await call('surveySectionCompletion', { ...ok, nextSectionId: first.section.nextSectionId });
  await call('surveySectionCompletion', { ...ok, answers: { [q]: ['Weekly'] }, nextSectionId: first.section.nextSectionId });
  const mine = report().split('\n').filter((l) => l.includes(`devId=${base.devId} pack=${pack.objectId}`));
  assert.deepEqual(mine.map((l) => l.split(' value=')[1]), ['["Weekly"]']);
});

test('in-app packs: all sections at once, answers per section, completion', async () => {
  const { base, devId } = await newDevice();
  const pack = await packOf(base, 'inapp', 'CatalogueScreen');
  const { sections } = await call('getInAppSurveySections', { ...base, packId: pack.objectId });
  assert.equal(sections.length, 2);
  for (const s of sections) {
    const ids = new Set(s.questions.map((q) => q.objectId));
    for (const entry of s.section.sectionLayout) assert.ok(ids.has(entry.question));
  }
  const [main] = sections;
  const likert = main.questions[0];
  const answers = { [main.section.objectId]: { [likert.objectId]: ['Agree'] } };
  await callError('inAppSurveyCompletion', { ...base, packId: pack.objectId, answers: { abcdefghij: {} } }, /not a section of this pack/);
  await callError('inAppSurveyCompletion', { ...base, packId: pack.objectId, answers: { [main.section.objectId]: { [likert.objectId]: 'Agree' } } }, /must be an array/);
  assert.deepEqual(await call('inAppSurveyCompletion', { ...base, packId: pack.objectId, answers }), { completed: pack.objectId });
  assert.ok(!(await call('getMyTasks', base)).availableSurveys.some((p) => p.objectId === pack.objectId));
  // A pack closed without answers still completes.
  const untargeted = await packOf(base, 'inapp');
  assert.deepEqual(await call('inAppSurveyCompletion', { ...base, packId: untargeted.objectId }), { completed: untargeted.objectId });
  assert.match(report(), new RegExp(`^answer devId=${devId} pack=${pack.objectId} section=${main.section.objectId} channel=inapp question=${likert.objectId} value=\\["Agree"\\]$`, 'm'));
});

test('uploads: stored, listed and deleted by their device only, served through signed links', async () => {
  const a = await newDevice();
  const b = await newDevice();
  const pack = await packOf(a.base, 'survey');
  const s1 = await call('getFullSurveySections', { ...a.base, packId: pack.objectId });
  const questionId = s1.questions[0].objectId;
  const up = await call('makeUserUploadImage', { ...a.base, id: 'respondent-1', base64: JPEG.toString('base64'), questionId, sequence: 1, size: [390, 844] });
  assert.equal(up.mediaType, 'image');
  assert.deepEqual(up.image.size, [390, 844]);
  // Database round trip and file round trip: the record comes back and its link serves the bytes.
  const listed = await call('getUserImageUploads', { ...a.base, id: 'respondent-1', objectIds: [up.objectId, 'abcdefghij'] });
  assert.deepEqual(listed.response.map((u) => u.objectId), [up.objectId]);
  const res = await fetch(listed.response[0].image.url);
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'image/jpeg');
  assert.ok(Buffer.from(await res.arrayBuffer()).equals(JPEG));
  const forged = new URL(up.image.url);
  forged.searchParams.set('exp', String(Number(forged.searchParams.get('exp')) + 1));
  assert.equal((await fetch(forged)).status, 403);

  // Another device sees nothing of it and cannot delete it or have it signed.
  assert.deepEqual((await call('getUserImageUploads', { ...b.base, id: 'respondent-1', objectIds: [up.objectId] })).response, []);
  await callError('deleteUserUploadImage', { ...b.base, id: 'respondent-1', objectId: up.objectId }, /unknown upload/);
  await callError('getSignedUrlForParseFile', { ...b.base, parseFileUrl: up.image.url }, /unknown file/);
  const resigned = await call('getSignedUrlForParseFile', { ...a.base, parseFileUrl: up.image.url });
  assert.equal(typeof resigned.response, 'undefined');
  assert.match(resigned, /\/media\/[a-f0-9]{32}\.jpg\?exp=\d+&sig=[a-f0-9]{64}$/);
  await callError('getSignedUrlForParseFile', { ...a.base, parseFileUrl: 'https://elsewhere.example/x.jpg' }, /not a file of this server/);

  const cases = [
    [{ base64: Buffer.from('text').toString('base64') }, /JPEG or PNG/],
    [{ mediaType: 'video', base64: JPEG.toString('base64') }, /MP4 or QuickTime/],
    [{ mediaType: 'gif' }, /"mediaType" must be/],
    [{ questionId: 'abcdefghij' }, /unknown question/],
    [{ sequence: 0 }, /"sequence"/],
    [{ size: [1] }, /"size" must be \[width, height\]/],
    [{ id: undefined }, /"id" is required/],
  ];
  const ok = { ...a.base, id: 'respondent-1', base64: JPEG.toString('base64'), questionId, sequence: 2 };
  for (const [extra, pattern] of cases) await callError('makeUserUploadImage', { ...ok, ...extra }, pattern);

  assert.deepEqual(await call('deleteUserUploadImage', { ...a.base, id: 'respondent-1', objectId: up.objectId }), { deleted: up.objectId });
  assert.deepEqual((await call('getUserImageUploads', { ...a.base, id: 'respondent-1', objectIds: [up.objectId] })).response, []);
});

test('recordings of survey questions', async () => {
  const { base, devId } = await newDevice();
  const pack = await packOf(base, 'survey');
  const s1 = await call('getFullSurveySections', { ...base, packId: pack.objectId });
  const questionId = s1.questions[0].objectId;
  const ok = { ...base, type: 'video', base64: MP4.toString('base64'), duration: 4.2, id: 'respondent-1', questionId, transcription: 'hello there' };
  const rec = await call('makeRecordingObject', ok);
  assert.match(rec.objectId, /^[A-Za-z0-9]{10}$/);
  assert.equal(rec.duration, 4.2);
  // A take without bytes (nothing recorded) is still an answer.
  assert.equal((await call('makeRecordingObject', { ...ok, type: 'voice', base64: undefined, duration: 0 })).duration, 0);
  for (const [extra, pattern] of [
    [{ type: 'audio' }, /"type" must be "video" or "voice"/],
    [{ duration: -1 }, /"duration"/],
    [{ base64: JPEG.toString('base64') }, /does not hold a video recording/],
    [{ questionId: 'abcdefghij' }, /unknown question/],
  ]) await callError('makeRecordingObject', { ...ok, ...extra }, pattern);
  assert.match(report(), new RegExp(`^recording id=${rec.objectId} devId=${devId} question=${questionId} type=video duration=4.2 bytes=${MP4.length} transcription="hello there"$`, 'm'));
});
