// The public username: 3 to 30 ASCII letters, digits or underscores once the white space around it
// is gone. One object, so the name field's check is not restarted at every render.
export const USERNAME_RULES = { minLength: 3, maxLength: 30, pattern: /^[A-Za-z0-9_]+$/ };
