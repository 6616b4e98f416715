// The invented people, numbers and places that stand in for personal data before a contributed
// transcription leaves the device. Every value here is made up: the North American numbers sit in the
// 555 exchange, the company domains under ".example", the streets are common names in towns that have
// them. A few names and one number appear twice on purpose, so that the commonest ones come up a
// little more often.

const ENGLISH_FIRST = [
  'James', 'Mary', 'John', 'Patricia', 'Robert', 'Jennifer', 'Michael', 'Linda', 'William', 'Elizabeth',
  'David', 'Barbara', 'Richard', 'Susan', 'Joseph', 'Jessica', 'Thomas', 'Sarah', 'Charles', 'Karen',
  'Daniel', 'Nancy', 'Matthew', 'Lisa', 'Anthony', 'Betty', 'Mark', 'Emily', 'Steven', 'Olivia',
  'Andrew', 'Emma', 'Joshua', 'Chloe', 'Oliver',
];
const GERMAN_FIRST = [
  'Lukas', 'Anna', 'Felix', 'Lena', 'Jonas', 'Leonie', 'Maximilian', 'Hannah', 'Paul', 'Mia',
  'Leon', 'Lea', 'Finn', 'Johanna', 'Elias', 'Marie', 'Moritz', 'Katharina', 'Tobias', 'Sophie',
  'Florian', 'Laura', 'Sebastian', 'Julia', 'Niklas', 'Franziska', 'Matthias', 'Greta', 'Stefan', 'Ute',
  'Jürgen', 'Birgit',
];
const FRENCH_FIRST = [
  'Louis', 'Camille', 'Hugo', 'Manon', 'Jules', 'Léa', 'Arthur', 'Inès', 'Gabriel', 'Juliette',
  'Raphaël', 'Margaux', 'Théo', 'Clémence', 'Antoine', 'Élodie', 'Nicolas', 'Aurélie', 'Mathieu', 'Céline',
  'Julien', 'Amélie', 'Baptiste', 'Pauline', 'Étienne', 'Mathilde', 'Quentin', 'Noémie', 'Olivier', 'Sylvie',
  'Benoît', 'Brigitte',
];
const SPANISH_FIRST = [
  'Alejandro', 'Lucía', 'Pablo', 'Martina', 'Javier', 'Carmen', 'Diego', 'Elena', 'Sergio', 'Paula',
  'Adrián', 'Sofía', 'Álvaro', 'Marta', 'Carlos', 'Irene', 'Jorge', 'Alba', 'Mateo', 'Claudia',
  'Rubén', 'Nuria', 'Iván', 'Rocío', 'Raúl', 'Pilar', 'Andrés', 'Beatriz', 'Fernando', 'Inmaculada',
  'Gonzalo', 'Ainhoa',
];

// 131 names; 11 of the commonest listed twice.
const DISTINCT_FIRST = [...ENGLISH_FIRST, ...GERMAN_FIRST, ...FRENCH_FIRST, ...SPANISH_FIRST];
export const FIRST_NAMES: readonly string[] = [
  ...DISTINCT_FIRST,
  'James', 'Mary', 'John', 'Emma', 'Anna', 'Lukas', 'Léa', 'Louis', 'Lucía', 'Pablo', 'Sarah',
];

const DISTINCT_LAST = [
  // English
  'Smith', 'Johnson', 'Williams', 'Brown', 'Jones', 'Miller', 'Davis', 'Wilson', 'Anderson', 'Taylor',
  'Thomas', 'Moore', 'Jackson', 'Martin', 'Thompson', 'White', 'Harris', 'Clark', 'Lewis', 'Walker',
  'Hall', 'Young', 'Allen', 'King', 'Wright', 'Scott', 'Green', 'Baker',
  // German
  'Müller', 'Schmidt', 'Schneider', 'Fischer', 'Weber', 'Meyer', 'Wagner', 'Becker', 'Schulz', 'Hoffmann',
  'Schäfer', 'Koch', 'Bauer', 'Richter', 'Klein', 'Wolf', 'Schröder', 'Neumann', 'Schwarz', 'Zimmermann',
  'Braun', 'Krüger', 'Hofmann', 'Hartmann', 'Lange', 'Werner', 'Krause',
  // French
  'Martin', 'Bernard', 'Dubois', 'Durand', 'Lefebvre', 'Leroy', 'Moreau', 'Simon', 'Laurent', 'Michel',
  'Garcia', 'Roux', 'Fournier', 'Girard', 'Bonnet', 'Dupont', 'Lambert', 'Fontaine', 'Rousseau', 'Vincent',
  'Mercier', 'Blanc', 'Guérin', 'Faure', 'André', 'Chevalier', 'Gauthier', 'Perrin',
  // Spanish
  'García', 'Rodríguez', 'González', 'Fernández', 'López', 'Martínez', 'Sánchez', 'Pérez', 'Gómez', 'Díaz',
  'Hernández', 'Álvarez', 'Jiménez', 'Moreno', 'Muñoz', 'Romero', 'Alonso', 'Gutiérrez', 'Navarro', 'Torres',
  'Domínguez', 'Vázquez', 'Ramos', 'Gil', 'Serrano', 'Blanco', 'Molina', 'Ortega',
];
// "Martin" is both an English and a French family name; the list keeps it once.
const UNIQUE_LAST = [...new Set(DISTINCT_LAST)].slice(0, 110);
// 127 names; 17 of the commonest listed twice.
export const LAST_NAMES: readonly string[] = [
  ...UNIQUE_LAST,
  'Smith', 'Johnson', 'Brown', 'Müller', 'Schmidt', 'Schneider', 'Fischer', 'Martin', 'Bernard', 'Dubois',
  'García', 'Rodríguez', 'González', 'López', 'Martínez', 'Jones', 'Weber',
];

// Given name, one blank, family name: pairs of the same origin.
export const FULL_NAMES: readonly string[] = [
  'James Walker', 'Emily Clark', 'Robert Harris', 'Sarah Mitchell', 'Daniel Wright', 'Olivia Bennett',
  'Michael Turner', 'Jessica Hughes', 'William Foster', 'Chloe Spencer', 'Thomas Reed', 'Karen Holmes',
  'Andrew Palmer', 'Linda Barker',
  'Lukas Becker', 'Anna Hoffmann', 'Felix Wagner', 'Lena Schulz', 'Jonas Richter', 'Hannah Krüger',
  'Moritz Lange', 'Julia Neumann', 'Tobias Hartmann', 'Sophie Zimmermann', 'Florian Braun', 'Greta Werner',
  'Louis Moreau', 'Camille Laurent', 'Hugo Lefebvre', 'Manon Girard', 'Jules Fournier', 'Léa Rousseau',
  'Antoine Mercier', 'Juliette Bonnet', 'Nicolas Fontaine', 'Céline Chevalier',
  'Alejandro Navarro', 'Lucía Romero', 'Pablo Serrano', 'Martina Ortega', 'Javier Molina', 'Carmen Vázquez',
  'Diego Alonso', 'Elena Ramos', 'Sergio Blanco', 'Paula Domínguez', 'Carlos Gutiérrez', 'Irene Jiménez',
  'Jorge Muñoz', 'Claudia Torres',
];

const PUBLIC_MAIL = [
  'gmail.com', 'yahoo.com', 'outlook.com', 'hotmail.com', 'aol.com', 'icloud.com',
  'web.de', 'gmx.de', 't-online.de', 'freenet.de',
  'btinternet.com', 'yahoo.co.uk', 'sky.com',
  'orange.fr', 'free.fr', 'laposte.net',
  'telefonica.net', 'hotmail.es',
  'bluewin.ch', 'gmx.ch',
];
const COMPANY_MAIL = ['northwind-traders.example', 'bluepeak-consulting.example', 'lindenhof-gmbh.example', 'atelier-soleil.example'];
const MAIL_PAIRS = [...ENGLISH_FIRST, ...GERMAN_FIRST.slice(0, 20), ...FRENCH_FIRST.slice(0, 20), ...SPANISH_FIRST.slice(0, 20)];

function plainLetters(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/ß/g, 'ss').toLowerCase();
}

// 180 addresses: given name and family name joined by one of three separators, on a public provider
// (nine of ten) or a made-up company domain.
export const EMAIL_ADDRESSES: readonly string[] = Array.from({ length: 180 }, (_, i) => {
  const first = plainLetters(MAIL_PAIRS[i % MAIL_PAIRS.length]);
  const last = plainLetters(UNIQUE_LAST[(i * 7) % UNIQUE_LAST.length]);
  const separator = ['.', '_', ''][i % 3];
  const domain = i % 10 === 9 ? COMPANY_MAIL[(i / 10) % COMPANY_MAIL.length | 0] : PUBLIC_MAIL[i % PUBLIC_MAIL.length];
  return `${first}${separator}${last}${i >= MAIL_PAIRS.length ? i % 97 : ''}@${domain}`;
});

const pad = (n: number, width: number) => String(n).padStart(width, '0');

// 98 numbers as people dictate them, one of them listed twice.
function phoneNumbers(): string[] {
  const list: string[] = [];
  const areas = [212, 310, 415, 312, 617, 206, 305, 512, 303, 702];
  areas.forEach((area, i) => {
    const line = pad(100 + i * 37, 4);
    list.push(`${area}-555-${line}`, `${area}.555.${line}`, `(${area}) 555-${line}`, `+1 ${area} 555 ${line}`);
  });
  const german = [['30', '2345678'], ['89', '4567812'], ['40', '6543219'], ['221', '987654'], ['69', '1234567'], ['711', '765432']];
  german.forEach(([city, number]) => list.push(`+49 ${city} ${number}`, `0${city} ${number}`));
  ['1512 3456789', '1701 2345678', '1609 8765432', '1523 4567890'].forEach((mobile) => list.push(`+49 ${mobile}`, `0${mobile}`));
  [['20', '7946 0123'], ['161', '496 0456'], ['131', '496 0789']].forEach(([city, number]) => list.push(`+44 ${city} ${number}`));
  ['7700 900123', '7700 900456', '7700 900789', '7700 900321'].forEach((mobile) => list.push(`+44 ${mobile}`, `0${mobile}`));
  ['6 12 34 56 78', '6 23 45 67 89', '7 34 56 78 90', '6 45 67 89 01', '7 56 78 90 12'].forEach((n) =>
    list.push(`+33 ${n}`, `0${n}`),
  );
  ['612 345 678', '623 456 789', '634 567 890', '91 123 4567', '93 234 5678'].forEach((n) => list.push(`+34 ${n}`));
  ['+41 44 123 45 67', '+41 79 234 56 78', '+43 1 234 5678', '+43 664 123 4567', '+31 20 123 4567',
    '+31 6 1234 5678', '+32 2 123 45 67', '+39 06 1234 5678', '+45 32 12 34 56', '+46 8 123 456 78',
    '+351 21 123 4567', '+352 621 123 456', '+353 1 234 5678', '+48 22 123 45 67', '+420 212 345 678'].forEach((n) =>
    list.push(n),
  );
  return list;
}
const DISTINCT_PHONES = phoneNumbers().slice(0, 98);
export const PHONE_NUMBERS: readonly string[] = [...DISTINCT_PHONES, DISTINCT_PHONES[0]];

// One line each, in the forms of the five countries, some behind an apartment or flat.
function streetAddresses(): string[] {
  const us = [
    ['1428', 'Maple Street', 'Springfield', 'IL', '62704'], ['77', 'Oak Avenue', 'Portland', 'OR', '97205'],
    ['2301', 'Cedar Road', 'Austin', 'TX', '78704'], ['15', 'Birch Lane', 'Madison', 'WI', '53703'],
    ['940', 'Elm Drive', 'Boulder', 'CO', '80302'], ['318', 'Pine Court', 'Raleigh', 'NC', '27601'],
    ['52', 'Willow Way', 'Savannah', 'GA', '31401'], ['6120', 'Lakeview Boulevard', 'Tampa', 'FL', '33602'],
    ['88', 'Hillside Place', 'Burlington', 'VT', '05401'], ['405', 'Sunset Terrace', 'San Diego', 'CA', '92103'],
    ['1190', 'Chestnut Street', 'Philadelphia', 'PA', '19107'], ['23', 'Harbor Road', 'Portsmouth', 'NH', '03801'],
    ['761', 'Meadow Lane', 'Omaha', 'NE', '68102'], ['3307', 'Riverside Drive', 'Sacramento', 'CA', '95818'],
    ['12', 'Orchard Avenue', 'Ithaca', 'NY', '14850'], ['598', 'Aspen Circle', 'Bend', 'OR', '97701'],
    ['204', 'Magnolia Street', 'Charleston', 'SC', '29401'], ['4410', 'Prairie Road', 'Wichita', 'KS', '67202'],
    ['67', 'Juniper Court', 'Reno', 'NV', '89501'], ['830', 'Spruce Avenue', 'Duluth', 'MN', '55802'],
  ].map(([n, street, city, state, zip]) => `${n} ${street}, ${city}, ${state} ${zip}`);
  const de = [
    ['Lindenstraße 12', '10969', 'Berlin'], ['Gartenweg 4', '80331', 'München'], ['Schillerplatz 7', '70173', 'Stuttgart'],
    ['Kastanienallee 23', '20095', 'Hamburg'], ['Bergstraße 45', '69115', 'Heidelberg'], ['Rosenweg 9', '50667', 'Köln'],
    ['Am Markt 3', '28195', 'Bremen'], ['Mozartstraße 18', '04107', 'Leipzig'], ['Lessingring 6', '60311', 'Frankfurt'],
    ['Ahorngasse 2', '90402', 'Nürnberg'], ['Goethestraße 31', '01067', 'Dresden'], ['Birkenweg 14', '30159', 'Hannover'],
    ['Marktplatz 5', '79098', 'Freiburg'], ['Tulpenstraße 27', '48143', 'Münster'], ['Eichenallee 8', '53111', 'Bonn'],
    ['Hauptstraße 101', '55116', 'Mainz'],
  ].map(([street, code, city]) => `${street}, ${code} ${city}`);
  const uk = [
    ['14', 'Baker Street', 'London', 'NW1 6XE'], ['7', 'Kings Road', 'Brighton', 'BN1 2PA'], ['22', 'Church Lane', 'York', 'YO1 7HH'],
    ['3', 'Victoria Avenue', 'Harrogate', 'HG1 1EQ'], ['58', 'Mill Road', 'Cambridge', 'CB1 2AW'], ['9', 'Rose Close', 'Bath', 'BA1 5NH'],
    ['41', 'Park Drive', 'Leeds', 'LS6 2AB'], ['16', 'Elm Gardens', 'Oxford', 'OX2 6LE'], ['5', 'Queens Place', 'Edinburgh', 'EH2 4DR'],
    ['120', 'High Street', 'Winchester', 'SO23 9AH'], ['33', 'Station Road', 'Chester', 'CH1 3NT'], ['2', 'Abbey Lane', 'Sheffield', 'S8 0BT'],
    ['67', 'Castle Street', 'Cardiff', 'CF10 1BS'], ['11', 'Orchard Close', 'Exeter', 'EX4 4QJ'],
  ].map(([n, street, city, code]) => `${n} ${street}, ${city} ${code}`);
  const fr = [
    ['12', 'Rue des Lilas', '75011', 'Paris'], ['4', 'Avenue Jean Jaurès', '69007', 'Lyon'], ['27', 'Boulevard Victor Hugo', '06000', 'Nice'],
    ['8', 'Place du Marché', '33000', 'Bordeaux'], ['56', 'Rue de la République', '13001', 'Marseille'], ['3', 'Rue des Écoles', '31000', 'Toulouse'],
    ['19', 'Avenue des Tilleuls', '67000', 'Strasbourg'], ['71', 'Rue Nationale', '59000', 'Lille'], ['6', 'Boulevard Gambetta', '44000', 'Nantes'],
    ['15', 'Rue du Moulin', '35000', 'Rennes'], ['42', 'Avenue Foch', '54000', 'Nancy'], ['9', 'Place Bellecour', '69002', 'Lyon'],
  ].map(([n, street, code, city]) => `${n} ${street}, ${code} ${city}`);
  const es = [
    ['Calle Mayor', '15', '28013', 'Madrid'], ['Avenida de la Constitución', '8', '41004', 'Sevilla'], ['Calle del Sol', '22', '08002', 'Barcelona'],
    ['Paseo de Gracia', '41', '08007', 'Barcelona'], ['Calle Real', '3', '15003', 'Coruña'], ['Avenida del Puerto', '120', '46023', 'Valencia'],
    ['Calle San Miguel', '7', '50001', 'Zaragoza'], ['Gran Vía', '64', '28013', 'Madrid'], ['Calle de la Luna', '11', '29015', 'Málaga'],
    ['Paseo del Prado', '5', '28014', 'Madrid'], ['Calle Nueva', '19', '18001', 'Granada'],
  ].map(([street, n, code, city]) => `${street} ${n}, ${code} ${city}`);
  const units = [
    `Apt 4B, ${us[0]}`, `Apartment 12, ${us[3]}`, `Unit 7, ${us[6]}`, `Suite 210, ${us[9]}`,
    `Flat 3, ${uk[0]}`, `Flat 2A, ${uk[4]}`, `Wohnung 5, ${de[0]}`, `Wohnung 2, ${de[4]}`,
    `Appartement 14, ${fr[0]}`, `Appartement 3, ${fr[4]}`,
  ];
  return [...us, ...de, ...uk, ...fr, ...es, ...units];
}
export const STREET_ADDRESSES: readonly string[] = streetAddresses();

export const MONTH_NAMES: readonly string[] = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];
