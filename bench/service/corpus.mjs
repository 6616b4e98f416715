// The sentences, voices and speeds the recogniser's settings are chosen on.
export const SENTENCES = [
  'the weather is nice today',
  'please send me the report by friday morning',
  'we will meet at the office next week to talk about the new project',
  'i think the price is too high for a small company like ours',
  'can you call me back when you get home tonight',
  'the children played in the park until the sun went down',
  'thank you for your letter. i will answer your questions as soon as i can.',
  'my phone number has changed, so please write down the new one.',
  'the train was late again this morning, and most people missed the first meeting.',
  'she bought three books and a bottle of water at the store',
  'turn left at the next light and drive for two more miles',
  'he said that the money would be in the bank on monday.',
];

// [voice, words per minute]: espeak-ng's own voice at its usual pace first.
export const VOICES = [['en-us', 140], ['en-us', 175], ['en-us+f3', 140], ['en', 120], ['en-us+m3', 160]];
