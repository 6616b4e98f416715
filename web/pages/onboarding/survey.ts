// The survey's options and its rules: when Continue is allowed and which record goes to the service.

export const discoverySources = [
  'socialMedia',
  'youtube',
  'newsletter',
  'aiChat',
  'searchEngine',
  'event',
  'friend',
  'colleague',
  'podcast',
  'article',
  'productHunt',
  'techCrunch',
  'diaryOfACeo',
  'miraSolberg',
  'radio',
  'computerworld',
  'opal',
  'billboard',
  'other',
] as const;

export const socialNetworks = [
  'tiktok',
  'instagram',
  'xTwitter',
  'discord',
  'facebook',
  'linkedin',
  'reddit',
  'threads',
  'other',
] as const;

export const professionOptions = [
  'founderCeo',
  'executive',
  'consultant',
  'operations',
  'projectManagement',
  'developer',
  'engineering',
  'product',
  'design',
  'dataAnalysis',
  'itAdmin',
  'sales',
  'marketing',
  'customerSupport',
  'recruiting',
  'humanResources',
  'finance',
  'legal',
  'healthcare',
  'research',
  'creator',
  'writer',
  'educator',
  'student',
  'other',
] as const;

export const typingApps = ['aiChat', 'messaging', 'coding', 'email', 'documents', 'notes', 'posts', 'other'] as const;

export type DiscoverySource = (typeof discoverySources)[number];
export type SocialNetwork = (typeof socialNetworks)[number];
export type Profession = (typeof professionOptions)[number];
export type TypingApp = (typeof typingApps)[number];
export type SurveyQuestion = 'discovery' | 'profession' | 'typing';

export interface SurveyAnswers {
  source: DiscoverySource | null;
  network: SocialNetwork | null;
  networkDetail: string;
  sourceDetail: string;
  profession: Profession | null;
  professionDetail: string;
  typingApps: TypingApp[];
  typingDetail: string;
}

export const emptyAnswers: SurveyAnswers = {
  source: null,
  network: null,
  networkDetail: '',
  sourceDetail: '',
  profession: null,
  professionDetail: '',
  typingApps: [],
  typingDetail: '',
};

const filled = (text: string) => text.trim() !== '';

// Picking a source makes it the only one; any other than social media also drops the network. The
// typed details stay.
export function pickSource(answers: SurveyAnswers, source: DiscoverySource): SurveyAnswers {
  return { ...answers, source, network: source === 'socialMedia' ? answers.network : null };
}

// A click adds the app at the end of the list or takes it out.
export function toggleTypingApp(answers: SurveyAnswers, app: TypingApp): SurveyAnswers {
  const apps = answers.typingApps.includes(app)
    ? answers.typingApps.filter((picked) => picked !== app)
    : [...answers.typingApps, app];
  return { ...answers, typingApps: apps };
}

export function isAnswered(question: SurveyQuestion, a: SurveyAnswers): boolean {
  switch (question) {
    case 'discovery':
      if (a.source === null) return false;
      if (a.source === 'socialMedia') return a.network !== null && (a.network !== 'other' || filled(a.networkDetail));
      if (a.source === 'other') return filled(a.sourceDetail);
      return true;
    case 'profession':
      return a.profession !== null && (a.profession !== 'other' || filled(a.professionDetail));
    case 'typing':
      return a.typingApps.length > 0 && (!a.typingApps.includes('other') || filled(a.typingDetail));
  }
}

// The texts go out as typed; only their trimmed form decides whether they count as given.
export function buildSurveyRecord(a: SurveyAnswers) {
  let detail: string | null = null;
  if (a.source === 'socialMedia') detail = a.network === 'other' ? a.networkDetail : a.network;
  else if (a.source === 'other') detail = a.sourceDetail;
  return {
    discovery_source: a.source,
    discovery_source_detail: detail,
    profession: a.profession === 'other' ? a.professionDetail : (a.profession ?? ''),
    typing_apps: a.typingApps.map((app) => (app === 'other' ? a.typingDetail : app)),
  };
}
