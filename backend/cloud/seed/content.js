'use strict';
// Seed content: the survey packs and intercepts every seeded product receives.
// References between objects are written "@key" and become object ids when seeded;
// "{PUBLIC}" becomes the server's public address when content is served.

const IMG = (name) => `{PUBLIC}/public/${name}`;

// Full survey pack: four sections that together use every question type the runner shows,
// branching by "sectionSequence" (section 1) and "sectionBranchLogic" (section 2).
const fullPack = {
  key: 'full',
  packType: 'survey',
  title: 'Shopping experience',
  order: 2,
  images: [
    { key: 'img-red', url: IMG('option-red.png') },
    { key: 'img-green', url: IMG('option-green.png') },
    { key: 'img-blue', url: IMG('option-blue.png') },
  ],
  assets: [
    { key: 'welcome', content: { desc: 'Thank you for helping us improve the shop. This takes about three minutes.', attachedImageURL: IMG('banner.png'), attachedImageSize: [320, 120] } },
    { key: 'clip', content: { desc: 'Watch this short clip before you answer.', attachedVideoURL: IMG('demo-video.mp4') } },
  ],
  questions: [
    { key: 'frequency', content: { questionType: 'multipleChoice', text: 'How often do you shop with us?', required: true,
      choices: ['Daily', 'Weekly', 'Monthly', 'Rarely'],
      sectionSequence: { Daily: '@s2', Weekly: '@s2', Monthly: '@s3', Rarely: '@s3' } } },
    { key: 'birth', content: { questionType: 'age', text: 'When were you born?', required: false } },
    { key: 'place', content: { questionType: 'location', text: 'Where do you usually shop from?', required: false } },
    { key: 'channel', content: { questionType: 'multipleChoice', text: 'Which device do you shop on most?', required: false,
      choices: ['Phone', 'Tablet', 'Computer', 'Smart TV'], multipleChoiceRule: { wheelType: true } } },

    { key: 'recommend', content: { questionType: 'range', text: 'How likely are you to recommend us to a friend?', required: true,
      rangeRule: { isZeroScale: true, scale: 11, labels: ['Unlikely', 'Fair', 'Likely'] } } },
    { key: 'agree', content: { questionType: 'likert', text: 'Finding products is easy.', required: false,
      rangeRule: { scale: 5, labels: ['Strongly disagree', 'Disagree', 'Neutral', 'Agree', 'Strongly agree'] } } },
    { key: 'mood', content: { questionType: 'smiley', text: 'How do you feel about checkout?', required: false, rangeRule: { scale: 5 } } },
    { key: 'stars', content: { questionType: 'star', text: 'Rate our delivery.', required: false, rangeRule: { scale: 5 } } },
    { key: 'grid-price', content: { questionType: 'grid', text: 'Prices', required: false,
      gridRule: { scale: 3, labels: ['Poor', 'Fair', 'Good'], allowMultipleSelection: false } } },
    { key: 'grid-range', content: { questionType: 'grid', text: 'Range of products', required: false,
      gridRule: { scale: 3, labels: ['Poor', 'Fair', 'Good'], allowMultipleSelection: false } } },
    { key: 'rank', content: { questionType: 'rankOrder', text: 'Rank what matters most to you.', required: false,
      choices: ['Price', 'Quality', 'Speed', 'Service'], rankOrderRule: { shuffleOrder: true, allowPartialRank: true, partialRankMin: 1, partialRankMax: 3 } } },
    { key: 'colour', content: { questionType: 'ABtesting', text: 'Which button colour do you prefer?', required: false,
      ABTestingAssets: ['@img-red', '@img-green', '@img-blue'], ABTestingRule: { allowMultipleSelection: false, shuffleOrder: true } } },
    { key: 'features', content: { questionType: 'multipleChoice', text: 'Which features have you used?', required: true,
      choices: [{ text: 'Wish list', image: '@img-red' }, { text: 'Price alerts', image: '@img-green' }, { text: 'Gift cards', image: '@img-blue' }],
      multipleChoiceRule: { allowMultipleSelection: true, allowLastTextEntry: true, userInputPlaceHolder: 'Something else', noneOfAbove: 'None of these',
        selectionRule: { 'at least': 1, 'up to': 3 } },
      sectionBranchLogic: [{ condition: 'and', items: ['Wish list', 'Price alerts'], sTrue: '@s3', sFalse: '@s4' }] } },

    { key: 'improve', content: { questionType: 'openEnd', text: 'What should we improve first?', required: false, openEndRule: { isShortForm: false } } },
    { key: 'words', content: { questionType: 'openEnd', text: 'Describe us in three words.', required: false,
      openEndRule: { isShortForm: true, shortFormCount: 3, allowDuplicate: false } } },
    { key: 'email', content: { questionType: 'openEnd', text: 'Your e-mail address, if we may follow up.', required: false,
      openEndRule: { keyboardType: 'email' } } },
    { key: 'budget', content: { questionType: 'fillBlank', text: 'Split a budget of 100 between these.', required: false,
      fillBlankRule: { prefixes: ['Clothes', 'Books', 'Games'], suffixes: ['%', '%', '%'], totalNumber: 100, answerType: 'number', allowEmptyAnswer: false } } },
    { key: 'logos', content: { questionType: 'imageRankOrder', text: 'Rank these designs.', required: false,
      ABTestingAssets: ['@img-red', '@img-green', '@img-blue'], choices: ['@img-red', '@img-green', '@img-blue'], rankOrderRule: {} } },
    { key: 'photo', content: { questionType: 'imageUpload', text: 'Show us where you use our products.', required: false } },
    { key: 'note', content: { questionType: 'info', text: 'Almost done: two short recordings follow.' } },

    { key: 'voice', content: { questionType: 'voice', text: 'Tell us about your last order.', required: false, recordingRule: { length: 30, locale: 'en_US' } } },
    { key: 'video', content: { questionType: 'video', text: 'Show us how you open the app.', required: false, recordingRule: { length: 20, locale: 'en_US' } } },
  ],
  sections: [
    { key: 's1', title: 'About you', desc: 'A few questions about how you shop.', attachedImageURL: IMG('banner.png'), attachedImageSize: [320, 120],
      sectionLayout: [{ item: '@welcome' }, { question: '@frequency' }, { question: '@birth' }, { question: '@place' }, { question: '@channel' }],
      nextSectionId: '@s2' },
    { key: 's2', title: 'Your opinion', desc: 'Tell us what you think.',
      sectionLayout: [{ question: '@recommend' }, { question: '@agree' }, { question: '@mood' }, { question: '@stars' },
        { grids: ['@grid-price', '@grid-range'] }, { question: '@rank' }, { question: '@colour' }, { question: '@features' }],
      nextSectionId: '@s3' },
    { key: 's3', title: 'Tell us more', desc: '', attachedVideoURL: IMG('demo-video.mp4'),
      sectionLayout: [{ item: '@clip' }, { question: '@improve' }, { question: '@words' }, { question: '@email' }, { question: '@budget' },
        { question: '@logos' }, { question: '@photo' }, { question: '@note' }],
      nextSectionId: '@s4' },
    { key: 's4', title: 'In your own voice', desc: 'Recordings help us understand you better.',
      sectionLayout: [{ question: '@voice' }, { question: '@video' }],
      nextSectionId: 'FINISH' },
  ],
};

const inAppUntargeted = {
  key: 'inapp',
  packType: 'inapp',
  title: 'Quick question',
  order: 3,
  isRequired: false,
  questions: [
    { key: 'hello', content: { questionType: 'intro', text: 'Do you have a minute for two questions?' } },
    { key: 'found', content: { questionType: 'multipleChoice', text: 'Did you find what you were looking for?', required: true,
      choices: ['Yes', 'Partly', 'No'], sectionSequence: { Yes: '@b', Partly: '@c', No: '@c' } } },
    { key: 'face', content: { questionType: 'smiley', text: 'How was your visit today?', rangeRule: { scale: 5 } } },
    { key: 'why', content: { questionType: 'openEnd', text: 'What was missing?' } },
    { key: 'rate', content: { questionType: 'star', text: 'Rate the app.', rangeRule: { scale: 5 } } },
    { key: 'bye', content: { questionType: 'outro', text: 'Thank you!' } },
  ],
  sections: [
    { key: 'a', title: 'Quick question', sectionLayout: [{ question: '@hello' }, { question: '@found' }], nextSectionId: '@b' },
    { key: 'b', title: 'Your visit', sectionLayout: [{ question: '@face' }, { question: '@rate' }, { question: '@bye' }] },
    { key: 'c', title: 'Tell us', sectionLayout: [{ question: '@why' }, { question: '@rate' }, { question: '@bye' }] },
  ],
};

const inAppTargeted = {
  key: 'inapp-targeted',
  packType: 'inapp',
  title: 'Catalogue feedback',
  order: 1,
  target: 'CatalogueScreen',
  isRequired: true,
  questions: [
    { key: 'clear', content: { questionType: 'likert', text: 'The catalogue is clearly laid out.',
      rangeRule: { scale: 5, labels: ['Strongly disagree', 'Disagree', 'Neutral', 'Agree', 'Strongly agree'] } } },
    { key: 'likely', content: { questionType: 'range', text: 'How likely are you to buy from this catalogue?',
      rangeRule: { scale: 10, labels: ['Not likely', 'Very likely'] }, sectionBranchLogic: [{ items: ['1', '2', '3'], sectionId: '@low' }] } },
    { key: 'missing', content: { questionType: 'openEnd', text: 'What would make you buy?' } },
  ],
  sections: [
    { key: 'main', title: 'Catalogue', sectionLayout: [{ question: '@clear' }, { question: '@likely' }] },
    { key: 'low', title: 'Help us', sectionLayout: [{ question: '@missing' }] },
  ],
};

const reviewPack = {
  key: 'review',
  packType: 'inapp',
  role: 'review',
  title: 'Your review',
  order: 10,
  questions: [
    { key: 'stars', content: { questionType: 'reviewStar', text: 'How do you like the app?', rangeRule: { scale: 5 },
      storeReviewRule: { showStoreReview: true, minValue: 4 } } },
    { key: 'better', content: { questionType: 'openEnd', text: 'How could we make it better?' } },
  ],
  sections: [{ key: 'r', title: 'Review', sectionLayout: [{ question: '@stars' }, { question: '@better' }] }],
};

const intercepts = [
  { key: 'contact', order: 1, type: 'contact', title: 'Join our research panel',
    desc: 'Leave your contact details and we will invite you to a 20-minute interview.',
    options: { phone: true, email: true } },
  { key: 'recording', order: 2, type: 'recording', title: 'Show us how you shop',
    desc: 'Record your screen for up to a minute while you do two small tasks.',
    options: { tasks: ['Find a blue jacket', 'Add it to your wish list'], maxLength: 60, email: true } },
];

// Names accepted by "seed --tasks": what a product offers on "getMyTasks".
const TASK_NAMES = {
  survey: { pack: 'full' },
  inapp: { pack: 'inapp' },
  'inapp-targeted': { pack: 'inapp-targeted' },
  contact: { intercept: 'contact' },
  recording: { intercept: 'recording' },
};
const TASK_GROUPS = {
  surveys: ['inapp-targeted', 'survey', 'inapp'],
  intercepts: ['contact', 'recording'],
  all: ['inapp-targeted', 'survey', 'inapp', 'contact', 'recording'],
  none: [],
};

// How often a product may ask the same person ("taskCooldownDays"), and which share of devices
// ("samplePercent") and how many completed responses ("responseCap", null: no cap) each task
// takes. Real products keep the 3 days between tasks; the demo's tour and the SDK's end-to-end
// tests take several tasks one after another on one device (the tour the intercept at launch and
// the surveys in the next session), so their products ask again at once. Every device takes every
// seeded task, and no seeded task stops: the fixtures collect responses run after run.
const PRODUCT_SETTINGS = { taskCooldownDays: 3 };
const PRODUCT_SETTINGS_BY_KEY = {
  'vld-demo-product': { taskCooldownDays: 0 },
  'vld-test-product': { taskCooldownDays: 0 },
  'vld-bench-product': { taskCooldownDays: 0 },
};
const TASK_SETTINGS = { samplePercent: 100, responseCap: null };

module.exports = {
  packs: [fullPack, inAppUntargeted, inAppTargeted, reviewPack], intercepts, TASK_NAMES, TASK_GROUPS,
  PRODUCT_SETTINGS, PRODUCT_SETTINGS_BY_KEY, TASK_SETTINGS,
};
