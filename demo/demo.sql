-- The demo database of Kestrix: a small shop with customers, products,
-- orders and their lines, and a log of about a million events made on load.
-- Loaded by scripts/run into its own demo server; safe to load again (it
-- drops and recreates the schema). The file is UTF-8, whatever character set
-- the client would otherwise take from the locale.
SET NAMES utf8mb4;
DROP DATABASE IF EXISTS kestrix_demo;
CREATE DATABASE kestrix_demo CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE kestrix_demo;

CREATE TABLE customers (
  id          INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name        VARCHAR(100) NOT NULL,
  email       VARCHAR(120) NULL,
  country     CHAR(2) NOT NULL,
  birthday    DATE NULL,
  signed_up   DATETIME NOT NULL,
  active      TINYINT(1) NOT NULL DEFAULT 1,
  credit      DECIMAL(12,2) NULL,
  rating      FLOAT NULL,
  notes       TEXT NULL
) ENGINE=InnoDB;

INSERT INTO customers (name, email, country, birthday, signed_up, active, credit, rating, notes) VALUES
  ('Ada Lovelace',      'ada@example.org',     'GB', '1815-12-10', '2021-03-04 09:15:00', 1, 1250.50,  4.5, 'Prefers e-mail.'),
  ('José Núñez',        'jose@example.es',     'ES', '1984-02-29', '2021-06-30 23:59:59', 1,    0.00,  3.25, 'Línea uno\r\nLínea dos'),
  ('Zoë Ångström',      NULL,                  'SE', NULL,         '2022-01-01 00:00:00', 0,   NULL,   NULL, NULL),
  ('山田 太郎',          'taro@example.jp',     'JP', '1990-07-07', '2022-11-11 11:11:11', 1, 99999.99, 5,    '注文は月曜日に。'),
  ('Ωmega "Quote" Ltd', 'sales@omega.example', 'GR', NULL,         '2023-05-17 14:30:05', 1,  -42.10,  1.75, 'Has "quotes", commas, and <tags> & ampersands'),
  ('Émile Zola',        'emile@example.fr',    'FR', '1840-04-02', '2023-08-08 08:08:08', 0,   17.00,  2.5, 'Tab\there; semicolon; end'),
  ('Ngozi Okafor',      'ngozi@example.ng',    'NG', '1979-10-01', '2024-02-29 12:00:00', 1,  310.75,  4,    ''),
  ('Björk Guðmundsdóttir', 'bjork@example.is', 'IS', '1965-11-21', '2024-12-31 23:00:00', 1, 5000.00,  4.75, 'Multi\nline\nwith LF only');

CREATE TABLE products (
  id          INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  sku         CHAR(8) NOT NULL UNIQUE,
  title       VARCHAR(200) NOT NULL,
  price       DECIMAL(10,2) NOT NULL,
  weight_kg   DOUBLE NULL,
  stock       SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  color       ENUM('red','green','blue','black') NULL,
  tags        SET('new','sale','eco','gift') NULL,
  released    YEAR NULL,
  ships_at    TIME NULL,
  big_number  BIGINT NULL,
  mid_number  MEDIUMINT NULL,
  flags       BIT(8) NULL,
  updated_at  TIMESTAMP NOT NULL DEFAULT '2024-01-01 00:00:00',
  thumbnail   BLOB NULL
) ENGINE=InnoDB;

INSERT INTO products (sku, title, price, weight_kg, stock, color, tags, released, ships_at, big_number, mid_number, flags, updated_at, thumbnail) VALUES
  ('KX-0001', 'Kettle, stainless',        39.90, 1.2,    120, 'black', 'new,eco',  2021, '08:30:00',  9007199254740993, -8388608, b'10100101', '2024-01-15 10:00:00', X'89504E470D0A1A0A0000000D49484452'),
  ('KX-0002', 'Café cup « double »',       7.50, 0.25,     0, 'red',   'sale',     2019, '12:00:00', -9223372036854775808,  8388607, b'00000000', '2024-02-01 00:00:00', X'00FF00FF'),
  ('KX-0003', 'Teapot 急須',               54.00, 0.8,     15, 'green', 'gift',     2023, '09:45:00', 0,                 0,        NULL,        '2024-03-03 03:03:03', NULL),
  ('KX-0004', 'Sugar bowl\r\n(porcelain)', 12.25, NULL,    65535, 'black', NULL,     NULL, '23:59:59', NULL,              NULL,     b'11111111', '2024-04-04 04:04:04', X''),
  ('KX-0005', 'Spoon set <6 pcs> & box',  19.99, 0.3333333333333333, 7, 'blue', 'new,sale,eco,gift', 2024, '00:00:01', 1, -1, b'00000001', '2024-05-05 05:05:05', X'DEADBEEF');

CREATE TABLE orders (
  id           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  customer_id  INT NOT NULL,
  ordered_at   DATETIME(3) NOT NULL,
  status       ENUM('new','paid','shipped','cancelled') NOT NULL,
  total        DECIMAL(12,2) NOT NULL,
  comment      VARCHAR(255) NULL,
  CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
) ENGINE=InnoDB;

INSERT INTO orders (customer_id, ordered_at, status, total, comment) VALUES
  (1, '2024-01-02 10:00:00.125', 'shipped',   87.30, NULL),
  (2, '2024-01-03 11:30:00.000', 'paid',       7.50, 'Entregar por la tarde'),
  (4, '2024-02-14 09:00:00.999', 'new',      108.00, 'ギフト包装\r\nお願いします'),
  (5, '2024-03-01 16:45:10.500', 'cancelled',  0.00, 'Customer said "no": «Όχι, ευχαριστώ»'),
  (1, '2024-03-05 08:00:00.001', 'paid',      19.99, ''),
  (8, '2024-04-01 12:00:00.000', 'shipped',   64.49, NULL);

CREATE TABLE order_items (
  order_id    INT NOT NULL,
  line_no     TINYINT UNSIGNED NOT NULL,
  product_id  INT NOT NULL,
  quantity    SMALLINT NOT NULL,
  unit_price  DECIMAL(10,2) NOT NULL,
  PRIMARY KEY (order_id, line_no),
  CONSTRAINT fk_items_order FOREIGN KEY (order_id) REFERENCES orders (id),
  CONSTRAINT fk_items_product FOREIGN KEY (product_id) REFERENCES products (id)
) ENGINE=InnoDB;

INSERT INTO order_items VALUES
  (1, 1, 1, 2, 39.90), (1, 2, 2, 1, 7.50),
  (2, 1, 2, 1, 7.50),
  (3, 1, 3, 2, 54.00),
  (5, 1, 5, 1, 19.99),
  (6, 1, 1, 1, 39.90), (6, 2, 4, 2, 12.25);

-- Two tables of the same shape, for the "similar tables into one file" export.
CREATE TABLE sales_2023 (
  region  VARCHAR(20) NOT NULL,
  month   TINYINT NOT NULL,
  revenue DECIMAL(12,2) NULL,
  PRIMARY KEY (region, month)
) ENGINE=InnoDB;
CREATE TABLE sales_2024 LIKE sales_2023;
INSERT INTO sales_2023 VALUES ('North', 1, 1000.00), ('North', 2, 1100.50), ('Süd', 1, 870.25), ('Süd', 2, NULL);
INSERT INTO sales_2024 VALUES ('North', 1, 1200.00), ('Süd', 1, 910.00), ('Ανατολή', 3, 42.00);

-- About a million events, made here from a number sequence, never stored in
-- this file. The values follow from the row number, so every load gives the
-- same rows.
CREATE TABLE events (
  id           INT NOT NULL PRIMARY KEY,
  customer_id  INT NOT NULL,
  happened_at  DATETIME NOT NULL,
  kind         VARCHAR(12) NOT NULL,
  amount       DECIMAL(10,2) NULL,
  score        DOUBLE NOT NULL,
  note         VARCHAR(40) NULL
) ENGINE=InnoDB;

INSERT INTO events (id, customer_id, happened_at, kind, amount, score, note)
SELECT seq,
       1 + seq % 8,
       '2024-01-01 00:00:00' + INTERVAL (seq * 7) SECOND,
       ELT(1 + seq % 5, 'view', 'click', 'cart', 'buy', 'return'),
       IF(seq % 7 = 0, NULL, (seq * 37 % 100000) / 100),
       (seq % 1000) / 8,
       IF(seq % 10 = 0, NULL, CONCAT('event ', seq, IF(seq % 3 = 0, ' – ünïcödé', '')))
FROM seq_1_to_1000000;
