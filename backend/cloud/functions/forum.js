'use strict';
// Forum sections. Only a campaign's administrators change its sections, so these calls need a
// signed-in user (a Parse session token) whose id is the "id" of the body and whose
// "forumAdminCampaigns" names the campaign.
/* global Parse */
const v = require('../lib/validate');
const { MASTER } = require('../lib/identity');
const { define } = require('../lib/define');

function signedIn(request, b) {
  const user = request.user;
  if (!user) v.fail('sign in as a forum administrator first');
  const userId = v.str(b, 'id', { required: true, max: 32 });
  if (userId !== user.id) v.fail('"id" is not the signed-in user');
  return user;
}

function admin(request, b, campaignId) {
  const user = signedIn(request, b);
  const campaigns = user.get('forumAdminCampaigns') || [];
  if (!campaigns.includes(campaignId)) v.fail('not an administrator of this campaign');
  return user;
}

function sectionJson(s) {
  return {
    objectId: s.id,
    campaignId: s.get('campaignId'),
    sectionName: s.get('sectionName'),
    sectionDesc: s.get('sectionDesc') || '',
    sequence: s.get('sequence'),
    postCount: s.get('postCount') || 0,
    isPrivate: !!s.get('isPrivate'),
    createdAt: s.createdAt.toISOString(),
    updatedAt: s.updatedAt.toISOString(),
  };
}

function fields(b) {
  const name = v.str(b, 'sectionName', { required: true, max: 200 }).trim();
  if (!name) v.fail('"sectionName" must not be blank');
  const desc = (v.str(b, 'sectionDesc', { max: 2000, allowControl: true }) || '').trim();
  const sequence = v.int(b, 'sequence', { required: true, min: 0, max: 100000 });
  const isPrivate = v.bool(b, 'isPrivate');
  return { sectionName: name, sectionDesc: desc, sequence, ...(isPrivate === undefined ? {} : { isPrivate }) };
}

define('createForumSection', async (b, request) => {
  const campaignId = v.str(b, 'campaignId', { required: true, max: 64 });
  const user = admin(request, b, campaignId);
  const s = new Parse.Object('ForumSection');
  s.set({ campaignId, postCount: 0, isPrivate: false, createdBy: user.id, ...fields(b) });
  await s.save(null, MASTER);
  return sectionJson(s);
});

async function ownSection(b) {
  const sectionId = v.objectId(b, 'sectionId', { required: true });
  const s = await new Parse.Query('ForumSection').get(sectionId, MASTER).catch(() => null);
  if (!s) v.fail('unknown forum section');
  return s;
}

define('updateForumSection', async (b, request) => {
  signedIn(request, b);
  const s = await ownSection(b);
  admin(request, b, s.get('campaignId'));
  const campaignId = v.str(b, 'campaignId', { max: 64 });
  if (campaignId !== undefined && campaignId !== s.get('campaignId')) v.fail('a section cannot move to another campaign');
  s.set(fields(b));
  await s.save(null, MASTER);
  return sectionJson(s);
});

define('deleteForumSection', async (b, request) => {
  signedIn(request, b);
  const s = await ownSection(b);
  admin(request, b, s.get('campaignId'));
  await s.destroy(MASTER);
  return { deleted: s.id };
});
